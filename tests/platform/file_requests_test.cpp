// The classic program's file requests of the platform layer, over POSIX, at the edges that the
// services' own tests do not reach: each refusal with its errno, the access a handle is opened
// with, devices and FIFOs, the read one beyond the buffer, short and failed writes. Tests run as
// root, so a refusal is arranged with something that refuses root too: a folder, a missing
// folder, /dev/full, a file without write permission bits (which create_or_empty refuses itself).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_requests.h"
#include "tempdir.h"

namespace platform {
namespace {

using testkit::read_file;
using testkit::write_file;

// The access mode a handle was opened with: O_RDONLY, O_WRONLY or O_RDWR.
int access_of(FileHandle handle) { return ::fcntl(static_cast<int>(handle), F_GETFL) & O_ACCMODE; }

TEST(FileRequests, OpenExistingRefusesWhatIsNoFileWithTheSystemsError) {
  testkit::TempDir dir;
  write_file(dir.path("file"), "x");
  testkit::make_folder(dir.path("folder"));
  struct Case {
    std::string name;
    Access access;
    int error;
  };
  const Case cases[] = {
      {dir.path("missing"), Access::kRead, ENOENT},
      {dir.path("missing/x"), Access::kRead, ENOENT},
      {dir.path("folder"), Access::kRead, EISDIR},  // Linux would open it; the request refuses it
      {dir.path("folder"), Access::kReadWrite, EISDIR},
      {dir.path("file") + std::string(1, '\0') + "x", Access::kRead, ENOENT},  // not "file"
      {"", Access::kRead, ENOENT},
  };
  for (const Case& c : cases) {
    const RequestResult<FileHandle> opened = open_existing(c.name, c.access);
    EXPECT_EQ(opened.value, kNoFile) << c.name;
    EXPECT_EQ(opened.error, c.error) << c.name;
  }
}

TEST(FileRequests, EachAccessOpensForItselfOnly) {
  testkit::TempDir dir;
  write_file(dir.path("file"), "abc");
  struct Case {
    Access access;
    int mode;
    bool reads;
    bool writes;
  };
  const Case cases[] = {{Access::kRead, O_RDONLY, true, false},
                        {Access::kWrite, O_WRONLY, false, true},
                        {Access::kReadWrite, O_RDWR, true, true}};
  for (const Case& c : cases) {
    const RequestResult<FileHandle> opened = open_existing(dir.path("file"), c.access);
    ASSERT_NE(opened.value, kNoFile);
    EXPECT_EQ(opened.error, 0);
    EXPECT_EQ(access_of(opened.value), c.mode);
    EXPECT_NE(::fcntl(static_cast<int>(opened.value), F_GETFD) & FD_CLOEXEC, 0);
    char buffer[1];
    const RequestResult<std::size_t> read = read_once(opened.value, buffer, 1);
    EXPECT_EQ(read.error, c.reads ? 0 : EBADF) << c.mode;
    EXPECT_EQ(read.value, c.reads ? 1u : 0u) << c.mode;
    const RequestResult<std::size_t> written = write_once(opened.value, "z");
    EXPECT_EQ(written.error, c.writes ? 0 : EBADF) << c.mode;
    EXPECT_EQ(written.value, c.writes ? 1u : 0u) << c.mode;
    EXPECT_TRUE(close_file(opened.value).value);
  }
  // The file was never emptied: the write-only open wrote "z" over the "a".
  EXPECT_EQ(read_file(dir.path("file")), "zzc");
}

TEST(FileRequests, CreateOrEmptyRefusesAndLeavesEverythingAsItWas) {
  testkit::TempDir dir;
  write_file(dir.path("readonly"), "keep me");
  ASSERT_EQ(::chmod(dir.path("readonly").c_str(), 0444), 0);
  testkit::make_folder(dir.path("folder"));
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {dir.path("readonly"), EACCES},  // refused by the request itself, root or not
      {dir.path("folder"), EISDIR},
      {dir.path("missing/x"), ENOENT},
      {dir.path("new") + std::string(1, '\0'), ENOENT},  // would have created "new"
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    const RequestResult<FileHandle> created = create_or_empty(c.name);
    EXPECT_EQ(created.value, kNoFile) << c.name;
    EXPECT_EQ(created.error, c.error) << c.name;
  }
  EXPECT_EQ(read_file(dir.path("readonly")), "keep me");
  EXPECT_EQ(testkit::files_in(dir.path()), (std::vector<std::string>{"folder", "readonly"}));
}

TEST(FileRequests, CreateOrEmptyOpensFilesForReadingAndWritingAndStreamsForWritingAlone) {
  testkit::TempDir dir;
  write_file(dir.path("old"), "old contents");
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0644), 0);
  // A reader is there already, so the FIFO is not waited for.
  const int reader = ::open(dir.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    std::string name;
    int mode;
  };
  const Case cases[] = {{dir.path("new"), O_RDWR},
                        {dir.path("old"), O_RDWR},
                        {"/dev/null", O_WRONLY},
                        {dir.path("fifo"), O_WRONLY}};
  for (const Case& c : cases) {
    const RequestResult<FileHandle> created = create_or_empty(c.name);
    ASSERT_NE(created.value, kNoFile) << c.name;
    EXPECT_EQ(created.error, 0) << c.name;
    EXPECT_EQ(access_of(created.value), c.mode) << c.name;
    const RequestResult<std::size_t> written = write_once(created.value, "abc");
    EXPECT_EQ(written.value, 3u) << c.name;
    EXPECT_EQ(written.error, 0) << c.name;
    EXPECT_TRUE(close_file(created.value).value) << c.name;
  }
  EXPECT_EQ(read_file(dir.path("new")), "abc");
  EXPECT_EQ(read_file(dir.path("old")), "abc");  // emptied first
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  ::close(reader);
}

TEST(FileRequests, AReadOneBeyondTheBufferIsOneRequestAndKeepsOnlyWhatFits) {
  testkit::TempDir dir;
  write_file(dir.path("file"), "abcdefgh");
  const FileHandle file = open_existing(dir.path("file"), Access::kRead).value;
  ASSERT_NE(file, kNoFile);
  char buffer[4] = {'.', '.', '.', '.'};
  // More than one beyond: refused with no request, so the position stays.
  RequestResult<std::size_t> read = read_once(file, std::span(buffer, 3), 5);
  EXPECT_EQ(read.value, 0u);
  EXPECT_EQ(read.error, EINVAL);
  // One beyond: four bytes are read and counted, three kept, and the fourth byte is not written.
  read = read_once(file, std::span(buffer, 3), 4);
  EXPECT_EQ(read.value, 4u);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(buffer, 4), "abc.");
  // An empty buffer takes one byte too, kept nowhere.
  read = read_once(file, std::span(buffer, 0), 1);
  EXPECT_EQ(read.value, 1u);
  read = read_once(file, std::span(buffer, 4), 4);
  EXPECT_EQ(read.value, 3u);
  EXPECT_EQ(std::string(buffer, 4), "fgh.");
  read = read_once(file, std::span(buffer, 4), 4);
  EXPECT_EQ(read.value, 0u);
  EXPECT_EQ(read.error, 0) << "the end of the file is no error";
  close_file(file);

  // Two bytes waiting in a pipe whose writer is still there: one request returns them, where a
  // second would find nothing (EAGAIN) or wait.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  ASSERT_EQ(::write(ends[1], "xy", 2), 2);
  read = read_once(ends[0], std::span(buffer, 3), 4);
  EXPECT_EQ(read.value, 2u);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(buffer, 2), "xy");
  read = read_once(ends[0], std::span(buffer, 3), 4);
  EXPECT_EQ(read.value, 0u);
  EXPECT_EQ(read.error, EAGAIN);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(FileRequests, WritesReportWhatTheSystemTookAndWhy) {
  // A full device: nothing taken, and its error.
  const FileHandle full = create_or_empty("/dev/full").value;
  ASSERT_NE(full, kNoFile);
  RequestResult<std::size_t> written = write_once(full, "abcd");
  EXPECT_EQ(written.value, 0u);
  EXPECT_EQ(written.error, ENOSPC);
  EXPECT_TRUE(close_file(full).value);

  // A pipe that takes fewer bytes than given: the count, and no error (one request, no retry).
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string bytes = testkit::random_bytes(static_cast<std::size_t>(capacity) + 1000, 5);
  written = write_once(ends[1], bytes);
  EXPECT_EQ(written.error, 0);
  EXPECT_GT(written.value, 0u);
  EXPECT_LT(written.value, bytes.size());
  std::string back(bytes.size(), '\0');
  EXPECT_EQ(::read(ends[0], back.data(), back.size()), static_cast<ssize_t>(written.value));
  back.resize(written.value);
  EXPECT_EQ(back, bytes.substr(0, written.value));

  // A pipe whose reader has gone: its error (SIGPIPE ignored, as the programs ignore it).
  ::close(ends[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  written = write_once(ends[1], "abc");
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(written.value, 0u);
  EXPECT_EQ(written.error, EPIPE);
  ::close(ends[1]);
}

TEST(FileRequests, CloseFileClosesOnlyWhatIsOpen) {
  testkit::TempDir dir;
  write_file(dir.path("file"), "x");
  const FileHandle file = open_existing(dir.path("file"), Access::kRead).value;
  ASSERT_NE(file, kNoFile);
  RequestResult<bool> closed = close_file(file);
  EXPECT_TRUE(closed.value);
  EXPECT_EQ(closed.error, 0);
  for (FileHandle handle : {file, kNoFile, FileHandle{-5}}) {
    closed = close_file(handle);
    EXPECT_FALSE(closed.value) << handle;
    EXPECT_EQ(closed.error, EBADF) << handle;
  }
}

TEST(FileRequests, IsSameFileKnowsTheOpenFileByAnyOfItsNamesOnly) {
  testkit::TempDir dir;
  write_file(dir.path("input"), "x");
  write_file(dir.path("other"), "x");
  ASSERT_EQ(::link(dir.path("input").c_str(), dir.path("hard").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path("input").c_str(), dir.path("soft").c_str()), 0);
  const FileHandle input = open_existing(dir.path("input"), Access::kRead).value;
  ASSERT_NE(input, kNoFile);
  struct Case {
    std::string name;
    bool same;
  };
  const Case cases[] = {
      {dir.path("input"), true},
      {dir.path("hard"), true},
      {dir.path("soft"), true},
      {dir.path("./input"), true},
      {dir.path("other"), false},
      {dir.path("missing"), false},
      {dir.path("input") + std::string(1, '\0') + "x", false},  // names no file, not "input"
  };
  for (const Case& c : cases) EXPECT_EQ(is_same_file(input, c.name), c.same) << c.name;
  close_file(input);
  EXPECT_FALSE(is_same_file(input, dir.path("input"))) << "a closed handle is no file";
}

}  // namespace
}  // namespace platform
