// The existence test FILE: regular files only, trimmed names, ? and * in the last component.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "services.h"
#include "tempdir.h"

namespace services {
namespace {

// Gives each test a fresh folder holding regular files, directories, a link to a file and a link
// to nothing, so that a name can exist and still have to be refused.
class Existence : public ::testing::Test {
 protected:
  Existence() {
    testkit::write_file(dir_.path("in.dat"), "x");
    // Read as a character set, "[1]" would match only "1", so this name is found by a[1]*.txt only
    // if brackets are literal.
    testkit::write_file(dir_.path("a[1]b.txt"), "x");
    ::mkdir(dir_.path("folder.d").c_str(), 0755);
    ::mkdir(dir_.path("sub*").c_str(), 0755);
    testkit::write_file(dir_.path("sub*/inner.txt"), "x");
    ::symlink("in.dat", dir_.path("link.dat").c_str());
    ::symlink("nowhere", dir_.path("dangling.lnk").c_str());
  }
  std::string at(std::string_view name) const { return dir_.path(name); }
  testkit::TempDir dir_;
};

// Trimming is uneven: blanks, tabs and line ends go from the front, but only blanks from the end,
// so a trailing tab stays in the name and nothing is found. The name ending in a zero byte must
// not be cut back to "in.dat".
TEST_F(Existence, NamesWithoutWildcards) {
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {at("in.dat"), true},
      {at("link.dat"), true},
      {at("missing"), false},
      {at("folder.d"), false},
      {at("dangling.lnk"), false},
      {at("in.dat") + "   ", true},
      {" \t\r\n" + at("in.dat"), true},
      {at("in.dat") + "\t", false},
      {at("in.dat") + "/", false},
      {at("a[1]b.txt"), true},
      {"", false},
      {"   ", false},
      {std::string(at("in.dat")) + std::string(1, '\0'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(FILE(c.name), c.found) << "[" << c.name << "]";
}

// A ? stands for exactly one character: "in.da?" finds in.dat, "in.dat?" does not.
TEST_F(Existence, WildcardsInTheLastComponent) {
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] =
      {
          {at("*.dat"), true},
          {at("in.?at"), true},
          {at("i?.dat  "), true},
          {at("*"), true},
          {at("in.da?"), true},
          {at("in.dat?"), false},
          {at("*.d"), false},       // only a directory matches
          {at("dangl*"), false},    // only a dangling link matches
          {at("a[1]*.txt"), true},  // [ and ] stand for themselves
          {at("a[1-3]*.txt"), false},
          {at("sub*/inner.txt"), true},  // a * before the last component is literal
          {at("s?b*/inner.txt"), false},
          {at("missing/*"), false},
      };
  for (const Case& c : cases) EXPECT_EQ(FILE(c.name), c.found) << c.name;
}

// FILE only tells that something matches, while FOPEN does not expand the pattern, so a true
// answer does not promise an open.
TEST_F(Existence, AWildcardNamePassesTheTestButDoesNotOpen) {
  EXPECT_TRUE(FILE(at("*.dat")));
  EXPECT_EQ(FOPEN(at("*.dat")), kFailed);
}

TEST_F(Existence, ANameWithoutADirectoryIsLookedForInTheCurrentDirectory) {
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  // The current directory belongs to the whole process, so the answers are kept and checked only
  // after it is restored.
  bool plain = FILE("in.dat");
  bool pattern = FILE("*.dat");
  bool missing = FILE("nothere*");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(pattern);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace services
