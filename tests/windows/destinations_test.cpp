// The destinations and the input of the platform layer over Win32: no unnamed files (the
// temporary file that serves instead is tested in tests/platform/temporary_file_test.cpp);
// streams written in place; and what a folder, a missing folder and a name that is not UTF-8
// give.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/destinations.h"
#include "platform/input.h"
#include "tempdir.h"

namespace platform {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

using Names = std::vector<std::string>;

TEST(WindowsDestinations, ThereAreNoUnnamedFiles) {
  TempDir dir;
  UnnamedFile unnamed;
  EXPECT_EQ(unnamed.create(dir.path("out"), false), EOPNOTSUPP);
  EXPECT_FALSE(unnamed.is_open());
  EXPECT_EQ(unnamed.write("abc", 3), EBADF);
  EXPECT_EQ(unnamed.commit(), EBADF);
  EXPECT_EQ(files_in(dir.path()), Names{});
}

TEST(WindowsDestinations, AStreamIsWrittenInPlaceAndNeverCreated) {
  TempDir dir;
  Stream stream;
  ASSERT_EQ(stream.open("NUL"), 0);
  EXPECT_EQ(stream.write("abc", 3), 0);
  EXPECT_EQ(stream.commit(), 0);
  EXPECT_EQ(stream.open(dir.path("missing")), ENOENT);
  EXPECT_EQ(stream.open(dir.path("\xff")), EILSEQ);
  EXPECT_EQ(stream.write("abc", 3), EBADF);
  EXPECT_EQ(files_in(dir.path()), Names{});
}

TEST(WindowsInput, AFileComesWholeAndWhatCannotBeOpenedIsAnErrno) {
  TempDir dir;
  const std::string bytes = testkit::random_bytes(100001, 10);
  write_file(dir.path("in"), bytes);
  Input input;
  ASSERT_EQ(input.open(dir.path("in")), 0);
  std::string back;
  std::string block(4096, '\0');
  for (Read got = input.read(block.data(), block.size()); got.size != 0 || got.error != 0;
       got = input.read(block.data(), block.size())) {
    ASSERT_EQ(got.error, 0);
    back.append(block, 0, got.size);
  }
  EXPECT_EQ(back, bytes);
  input.close();
  EXPECT_EQ(input.read(block.data(), block.size()).error, EBADF);

  testkit::make_folder(dir.path("folder"));
  EXPECT_EQ(input.open(dir.path("folder")), EISDIR);
  EXPECT_EQ(input.open(dir.path("missing")), ENOENT);
  EXPECT_EQ(input.open(dir.path("\xff")), EILSEQ);
}

}  // namespace
}  // namespace platform
