// The classic program's platform calls over Win32, called directly: the refusals that Windows
// needs of its own (the read-only attribute, device names, names that are not UTF-8, hidden and
// system files), the read one beyond the buffer, and handles that are no open file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_requests.h"
#include "platform/listing.h"
#include "platform/win32/wide.h"
#include "tempdir.h"

namespace platform {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Calls the request and listing functions in the test's own process, each test in a new temporary
// folder, with Win32 calls setting up the attributes, folders and links. Results come back as a
// value paired with an error code, and a handle goes from open_existing through reads or name
// comparisons to close_file. The helper dereferences the conversion result, so it is for valid
// UTF-8 only; the names holding \xff go straight to the function under test.
std::wstring wide(const std::string& path) { return *win32::wide(path); }

// A refusal has to come before anything is emptied or created, so the test looks at the folder
// afterwards as well as at the returned errors.
TEST(WindowsFileRequests, CreateOrEmptyRefusesWhatIsNoFileToWriteAndLeavesItAsItWas) {
  TempDir folder;
  write_file(folder.path("readonly.txt"), "keep");
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.path("readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryW(wide(folder.path("folder")).c_str(), nullptr));
  struct Case {
    std::string name;
    // The value also selects the check: a nonzero code must match exactly, while 0 accepts any
    // code but success.
    int error;  // 0: whatever the system refuses it with
  };
  const Case cases[] = {
      {folder.path("readonly.txt"), ERROR_ACCESS_DENIED},  // refused by the request, not the system
      {folder.path("nul"), ERROR_ACCESS_DENIED},
      {folder.path("con.txt"), ERROR_ACCESS_DENIED},
      {folder.path("bad\xff.txt"), ERROR_FILE_NOT_FOUND},  // not UTF-8
      {folder.path("folder"), 0},
      {folder.path("missing/x.txt"), 0},
  };
  for (const Case& c : cases) {
    const RequestResult<FileHandle> created = create_or_empty(c.name);
    EXPECT_EQ(created.value, kNoFile) << c.name;
    if (c.error != 0)
      EXPECT_EQ(created.error, c.error) << c.name;
    else
      EXPECT_NE(created.error, 0) << c.name;
  }
  // The old text is still there, so the refusal came before the file was emptied.
  EXPECT_EQ(read_file(folder.path("readonly.txt")), "keep");
  ::SetFileAttributesW(wide(folder.path("readonly.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
  // An exact listing: nul, con.txt, the name with \xff and missing/x.txt have left no entry
  // behind.
  EXPECT_EQ(testkit::files_in(folder.path()), (std::vector<std::string>{"folder", "readonly.txt"}));
}

// The three reads share one file position in an 8-byte file, so each expected text depends on what
// the reads before it consumed.
TEST(WindowsFileRequests, AReadOneBeyondTheBufferKeepsOnlyWhatFits) {
  TempDir folder;
  write_file(folder.path("in.dat"), "abcdefgh");
  const RequestResult<FileHandle> opened = open_existing(folder.path("in.dat"), Access::kRead);
  ASSERT_NE(opened.value, kNoFile);
  EXPECT_EQ(opened.error, 0);
  // Only the first three bytes are handed over as the span; the fourth is a guard that shows a
  // write past its end.
  char buffer[4] = {'.', '.', '.', '.'};
  // 5 is two more than the span holds, which is refused. Nothing is consumed either, since the
  // next read still starts at "a".
  RequestResult<std::size_t> read = read_once(opened.value, std::span(buffer, 3), 5);
  EXPECT_EQ(read.value, 0u);
  EXPECT_EQ(read.error, ERROR_INVALID_PARAMETER);
  read = read_once(opened.value, std::span(buffer, 3), 4);
  // The count is what was taken from the file, not what was stored: "abcd" is consumed, "abc" is
  // kept and "d" is dropped. A caller can thus see a value larger than its span.
  EXPECT_EQ(read.value, 4u);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(buffer, 4), "abc.");
  // Reading goes on at offset 4, after the dropped "d", hence "efg" and not "def".
  read = read_once(opened.value, std::span(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "efg");
  // A file open for reading alone takes no write.
  const RequestResult<std::size_t> written = write_once(opened.value, "x");
  EXPECT_EQ(written.value, 0u);
  // Which code the system gives is left open; it only has to be nonzero.
  EXPECT_NE(written.error, 0);
  EXPECT_TRUE(close_file(opened.value).value);
  EXPECT_EQ(read_file(folder.path("in.dat")), "abcdefgh");
}

TEST(WindowsFileRequests, OnlyOpenFilesAreClosedAndKnownByTheirNames) {
  TempDir folder;
  write_file(folder.path("in.dat"), "x");
  // The same content as in.dat, so that a comparison by content instead of by identity would fail
  // below.
  write_file(folder.path("other.dat"), "x");
  // A hard link is a second name of the same file, so comparing path texts would not be enough to
  // recognise it.
  ASSERT_TRUE(
      ::CreateHardLinkW(wide(folder.path("link.dat")).c_str(), wide(folder.path("in.dat")).c_str(), nullptr));
  const RequestResult<FileHandle> opened = open_existing(folder.path("in.dat"), Access::kRead);
  ASSERT_NE(opened.value, kNoFile);
  EXPECT_TRUE(is_same_file(opened.value, folder.path("in.dat")));
  EXPECT_TRUE(is_same_file(opened.value, folder.path("IN.DAT")));
  EXPECT_TRUE(is_same_file(opened.value, folder.path("link.dat")));
  EXPECT_FALSE(is_same_file(opened.value, folder.path("other.dat")));
  // A name that leads to no file is simply not the same file; the answer is a plain false.
  EXPECT_FALSE(is_same_file(opened.value, folder.path("missing.dat")));
  EXPECT_TRUE(close_file(opened.value).value);
  // -1 would be the process itself to CloseHandle.
  const RequestResult<bool> closed = close_file(kNoFile);
  EXPECT_FALSE(closed.value);
  // The code comes back as for a bad handle, so a caller that passes on the kNoFile of a failed
  // open gets an error and closes nothing.
  EXPECT_EQ(closed.error, ERROR_INVALID_HANDLE);
  EXPECT_EQ(open_existing(folder.path("missing.dat"), Access::kRead).error, ERROR_FILE_NOT_FOUND);
  EXPECT_NE(open_existing(folder.path(""), Access::kRead).error, 0) << "a folder does not open";
}

TEST(WindowsListing, HiddenAndSystemFilesAndFoldersAreNoRegularFiles) {
  TempDir folder;
  write_file(folder.path("plain.txt"), "x");
  write_file(folder.path("hidden.txt"), "x");
  write_file(folder.path("system.dat"), "x");
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.path("hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.path("system.dat")).c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(::CreateDirectoryW(wide(folder.path("folder.txt")).c_str(), nullptr));
  struct Case {
    std::string path;
    bool exists;
  };
  // PLAIN.TXT finds plain.txt because letter case does not count. The last name cannot be
  // converted to a wide one and counts as absent.
  const Case cases[] = {{folder.path("plain.txt"), true},   {folder.path("PLAIN.TXT"), true},
                        {folder.path("hidden.txt"), false}, {folder.path("system.dat"), false},
                        {folder.path("folder.txt"), false}, {folder.path("missing.txt"), false},
                        {folder.path("bad\xff.txt"), false}};
  for (const Case& c : cases) EXPECT_EQ(regular_file_exists(c.path), c.exists) << c.path;
  const std::string directory = folder.path("");
  // hidden.txt and folder.txt fit this pattern too but do not count, so plain.txt alone makes it
  // true.
  EXPECT_TRUE(any_regular_file_matches(directory, "*.TXT"));
  EXPECT_TRUE(any_regular_file_matches(directory, "P?AIN.*"));
  // The next three patterns fit only a hidden file, a system file and a folder, in that order, so
  // each must find nothing.
  EXPECT_FALSE(any_regular_file_matches(directory, "h*"));
  EXPECT_FALSE(any_regular_file_matches(directory, "*.dat"));
  EXPECT_FALSE(any_regular_file_matches(directory, "folder*"));
  EXPECT_STREQ(kFolderNameEnds, "/\\:");
  for (const char* name : {"hidden.txt", "system.dat"})
    ::SetFileAttributesW(wide(folder.path(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace platform
