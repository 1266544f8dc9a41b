// The file services on real files in a temporary folder. Tests run as root, so a refusal is
// arranged with something that refuses root too: a directory, a missing folder, /dev/full, or a
// file without write permission bits, which FCREATE refuses itself.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "services.h"
#include "tempdir.h"

namespace services {
namespace {

using testkit::read_file;
using testkit::write_file;

class Files : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return dir_.path(name); }
  testkit::TempDir dir_;
};

TEST_F(Files, FopenRefusesWhatIsNotAReadableFile) {
  ::mkdir(path("folder").c_str(), 0755);
  for (const std::string& name : {path("missing"), path("folder"), path("missing/x"), std::string("")}) {
    EXPECT_EQ(FOPEN(name), kFailed) << name;
    EXPECT_NE(FERROR(), 0) << name;
  }
  EXPECT_EQ(FOPEN(std::string_view("a\0b", 3)), kFailed);
  write_file(path("file"), "x");
  EXPECT_EQ(FOPEN(path("file"), 3), kFailed);
}

TEST_F(Files, FreadDeliversTheBytesInOrderAndKeepsTheRestOfTheBuffer) {
  write_file(path("five"), "abcde");
  Handle handle = FOPEN(path("five"));
  ASSERT_GE(handle, 0);
  EXPECT_EQ(FERROR(), 0);
  char buffer[3] = {' ', ' ', ' '};
  EXPECT_EQ(FREAD(handle, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(FREAD(handle, buffer, 3), 2u);
  EXPECT_EQ(std::string(buffer, 3), "dec");
  EXPECT_EQ(FREAD(handle, buffer, 3), 0u);
  EXPECT_EQ(FERROR(), 0) << "the end of the file is no error";
  EXPECT_EQ(std::string(buffer, 3), "dec");
  EXPECT_TRUE(FCLOSE(handle));
}

TEST_F(Files, FreadCountBeyondTheBuffer) {
  write_file(path("six"), "abcdef");
  Handle handle = FOPEN(path("six"));
  char buffer[3] = {' ', ' ', ' '};
  // More than one past the buffer: refused, and the position does not move.
  EXPECT_EQ(FREAD(handle, buffer, 5), 0u);
  EXPECT_NE(FERROR(), 0);
  EXPECT_EQ(std::string(buffer, 3), "   ");
  // One past the buffer: the last byte is counted but not kept.
  EXPECT_EQ(FREAD(handle, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(FREAD(handle, buffer, 3), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  FCLOSE(handle);
}

TEST_F(Files, FreadOfAClosedHandleFailsWithAnErrorCode) {
  char buffer[3];
  EXPECT_EQ(FREAD(-1, buffer, 3), 0u);
  EXPECT_EQ(FERROR(), EBADF);
}

TEST_F(Files, FcreateMakesAnEmptyFileOrEmptiesAnExistingOne) {
  Handle fresh = FCREATE(path("new"));
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(FWRITE(fresh, "abcd"), 4u);
  // Every accepted byte is in the file at once: nothing is buffered.
  EXPECT_EQ(read_file(path("new")), "abcd");
  EXPECT_EQ(FWRITE(fresh, "0123456789", 3), 3u);
  EXPECT_EQ(read_file(path("new")), "abcd012");
  EXPECT_TRUE(FCLOSE(fresh));

  write_file(path("old"), "old contents");
  Handle emptied = FCREATE(path("old"));
  ASSERT_GE(emptied, 0);
  EXPECT_EQ(read_file(path("old")), "");
  FCLOSE(emptied);
}

TEST_F(Files, FcreateRefusalLeavesEverythingAsItWas) {
  write_file(path("readonly"), "keep me");
  ::chmod(path("readonly").c_str(), 0444);
  ::mkdir(path("folder").c_str(), 0755);
  for (const std::string& name : {path("readonly"), path("folder"), path("missing/x"), std::string("")}) {
    EXPECT_EQ(FCREATE(name), kFailed) << name;
    EXPECT_NE(FERROR(), 0) << name;
  }
  EXPECT_EQ(read_file(path("readonly")), "keep me");
  EXPECT_EQ(FCREATE(path("other"), 1), kFailed);
  EXPECT_FALSE(testkit::exists(path("other")));
}

TEST_F(Files, FwriteToAFullDeviceReportsNothingWritten) {
  Handle full = FCREATE("/dev/full");
  ASSERT_GE(full, 0);
  EXPECT_EQ(FWRITE(full, "abcd"), 0u);
  EXPECT_EQ(FERROR(), ENOSPC);
  EXPECT_TRUE(FCLOSE(full));
}

TEST_F(Files, FcloseClosesOnlyWhatIsOpen) {
  EXPECT_FALSE(FCLOSE(std::nullopt));
  EXPECT_FALSE(FCLOSE(kFailed));
  write_file(path("file"), "x");
  Handle handle = FOPEN(path("file"));
  EXPECT_TRUE(FCLOSE(handle));
  EXPECT_EQ(FERROR(), 0);
  EXPECT_FALSE(FCLOSE(handle));
  EXPECT_EQ(FERROR(), EBADF);
}

TEST_F(Files, FsameKnowsTheOpenFileByAnyOfItsNames) {
  write_file(path("input"), "x");
  write_file(path("other"), "x");
  ::link(path("input").c_str(), path("hard").c_str());
  ::symlink(path("input").c_str(), path("soft").c_str());
  Handle handle = FOPEN(path("input"));
  EXPECT_TRUE(FSAME(handle, path("input")));
  EXPECT_TRUE(FSAME(handle, path("hard")));
  EXPECT_TRUE(FSAME(handle, path("soft")));
  EXPECT_TRUE(FSAME(handle, dir_.path("./input")));
  EXPECT_FALSE(FSAME(handle, path("other")));
  EXPECT_FALSE(FSAME(handle, path("missing")));
  FCLOSE(handle);
}

}  // namespace
}  // namespace services
