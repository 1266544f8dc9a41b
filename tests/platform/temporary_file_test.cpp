// The temporary file destination, which every system has: beside its destination until its
// commit, replacing only when asked, and leaving nothing after a failure. Built into the POSIX
// platform suite and the Windows suite alike.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/destinations.h"
#include "tempdir.h"

namespace platform {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

using Names = std::vector<std::string>;

// The folder is listed before the write and again after the commit, so the test sees both states:
// first the temporary name alone, then "out" alone with all 300000 bytes.
TEST(TemporaryFile, IsBesideItsDestinationUntilItsCommit) {
  TempDir dir;
  const std::string bytes = testkit::random_bytes(300000, 5);
  TemporaryFile file;
  ASSERT_EQ(file.create(dir.path("out"), false), 0);
  const std::string temporary = file.temporary_name();
  ASSERT_TRUE(temporary.starts_with(dir.path(".vimbro-output-"))) << temporary;
  EXPECT_TRUE(temporary.ends_with(".tmp")) << temporary;
  // Cutting the folder and its separator leaves the bare name; equality with a list of one also
  // proves that "out" does not exist yet.
  EXPECT_EQ(files_in(dir.path()), Names{temporary.substr(dir.path().size() + 1)});
  EXPECT_EQ(file.write(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(file.commit(), 0);
  EXPECT_TRUE(file.temporary_name().empty());
  EXPECT_EQ(files_in(dir.path()), Names{"out"});
  EXPECT_EQ(read_file(dir.path("out")), bytes);
}

TEST(TemporaryFile, ReplacesOnlyWhenAskedAndIsRemovedOnEveryFailure) {
  for (const bool replace : {false, true}) {
    TempDir dir;
    TemporaryFile file;
    ASSERT_EQ(file.create(dir.path("out"), replace), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    // Written after create(), so the conflict first arises at commit(): without replace it gives
    // EEXIST and the old text stays, with replace the new bytes win.
    write_file(dir.path("out"), "there before");
    EXPECT_EQ(file.commit(), replace ? 0 : EEXIST);
    // Checked while file still lives, so the failed commit itself must have removed the temporary,
    // not the destructor.
    EXPECT_EQ(files_in(dir.path()), Names{"out"});
    EXPECT_EQ(read_file(dir.path("out")), replace ? "new" : "there before");
  }
  TempDir dir;
  {
    TemporaryFile file;
    ASSERT_EQ(file.create(dir.path("out"), true), 0);
    EXPECT_EQ(file.write("abc", 3), 0);
    file.abandon();
    // Once abandoned there is nothing to commit, even with replace set.
    EXPECT_EQ(file.commit(), EBADF);
  }
  EXPECT_EQ(files_in(dir.path()), Names{});
  TemporaryFile file;
  EXPECT_EQ(file.create(dir.path("missing/out"), false), ENOENT);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(files_in(dir.path()), Names{});
}

}  // namespace
}  // namespace platform
