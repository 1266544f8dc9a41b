// The existence test's look-ups of the platform layer, over POSIX, for each kind of thing a name
// can stand for; the services' tests (tests/services/existence_test.cpp) cover the trimming and
// the wildcard split above them.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/listing.h"
#include "tempdir.h"

namespace platform {
namespace {

TEST(Listing, OnlyRegularFilesAndLinksToThemExist) {
  testkit::TempDir dir;
  testkit::write_file(dir.path("file"), "x");
  testkit::make_folder(dir.path("folder"));
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(dir.path("file").c_str(), dir.path("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path("folder").c_str(), dir.path("to-folder").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path("nothing").c_str(), dir.path("dangling").c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {dir.path("file"), true},
      {dir.path("link"), true},
      {dir.path("folder"), false},
      {dir.path("to-folder"), false},
      {dir.path("fifo"), false},
      {dir.path("dangling"), false},
      {dir.path("missing"), false},
      {"/dev/null", false},
      {dir.path("file") + std::string(1, '\0'), false},  // not "file"
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(regular_file_exists(c.path), c.exists) << c.path;
  EXPECT_STREQ(kFolderNameEnds, "/");
}

TEST(Listing, AFolderHoldsAMatchOnlyWhenTheMatchIsARegularFile) {
  testkit::TempDir dir;
  testkit::write_file(dir.path("a.txt"), "x");
  testkit::write_file(dir.path("b[1].dat"), "x");
  testkit::write_file(dir.path("back\\slash"), "x");
  testkit::make_folder(dir.path("folder.d"));
  ASSERT_EQ(::mkfifo(dir.path("fifo.p").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(dir.path("nothing").c_str(), dir.path("dangling.l").c_str()), 0);
  const std::string folder = dir.path("");
  struct Case {
    std::string directory;
    std::string pattern;
    bool found;
  };
  const Case cases[] = {
      {folder, "*", true},
      {folder, "?.txt", true},
      {folder, "*.t?t", true},
      {folder, "a.txt", true},   // no wildcard: the name itself
      {folder, "A.TXT", false},  // bytes are compared
      {folder, "*.d", false},    // a folder only
      {folder, "*.p", false},    // a FIFO only
      {folder, "*.l", false},    // a dangling link only
      {folder, "b[1]*", true},   // [ and ] stand for themselves
      {folder, "b[0-9]*", false},
      {folder, "back\\slash", true},  // and so does a backslash
      {folder, "back\\s*", true},
      {folder, "a.txt" + std::string(1, '\0') + "x", false},
      {dir.path("missing/"), "*", false},
      {dir.path("a.txt/"), "*", false},  // no folder at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(any_regular_file_matches(c.directory, c.pattern), c.found) << c.directory << " " << c.pattern;
}

TEST(Listing, AnEmptyFolderNameIsTheCurrentFolder) {
  testkit::TempDir dir;
  testkit::write_file(dir.path("here.txt"), "x");
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const bool found = any_regular_file_matches("", "*.txt");
  const bool missing = any_regular_file_matches("", "*.dat");
  const bool plain = regular_file_exists("here.txt");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_TRUE(found);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(plain);
}

}  // namespace
}  // namespace platform
