// What the platform layer answers about files by name, over POSIX, for each kind of thing a
// name can stand for.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/files.h"
#include "platform/names.h"
#include "tempdir.h"

namespace platform {
namespace {

TEST(Files, EachKindOfNameIsToldApart) {
  testkit::TempDir dir;
  const std::string file = dir.path("file");
  const std::string other = dir.path("other");
  const std::string folder = dir.path("folder");
  const std::string to_folder = dir.path("to-folder");
  const std::string dangling = dir.path("dangling");
  testkit::write_file(file, "12345");
  testkit::write_file(other, "12345");
  testkit::make_folder(folder);
  ASSERT_EQ(::symlink(folder.c_str(), to_folder.c_str()), 0);
  ASSERT_EQ(::symlink(dir.path("nothing").c_str(), dangling.c_str()), 0);

  struct Case {
    std::string name;
    bool stream;
    bool exists;
    bool folder;
    std::optional<std::uint64_t> size;
  };
  const Case cases[] = {
      {"/dev/null", true, true, false, std::nullopt},
      {file, false, true, false, 5},
      {folder, false, true, true, std::nullopt},
      // A symbolic link to a folder is no folder itself: -f replaces the link.
      {to_folder, false, true, false, std::nullopt},
      // A dangling symbolic link still takes the name.
      {dangling, false, true, false, std::nullopt},
      {dir.path("missing"), false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_stream(c.name), c.stream) << c.name;
    EXPECT_EQ(exists(c.name), c.exists) << c.name;
    EXPECT_EQ(is_folder(c.name), c.folder) << c.name;
    EXPECT_EQ(regular_file_size(c.name), c.size) << c.name;
  }
  EXPECT_TRUE(is_stream("-"));
}

TEST(Files, SameRegularFileIsOneFileByIdentityNotByContent) {
  testkit::TempDir dir;
  testkit::write_file(dir.path("file"), "same");
  testkit::write_file(dir.path("other"), "same");
  testkit::make_folder(dir.path("folder"));
  ASSERT_EQ(::link(dir.path("file").c_str(), dir.path("hard").c_str()), 0);
  EXPECT_TRUE(same_regular_file(dir.path("file"), dir.path("file")));
  EXPECT_TRUE(same_regular_file(dir.path("file"), dir.path("hard")));
  EXPECT_FALSE(same_regular_file(dir.path("file"), dir.path("other")));
  EXPECT_FALSE(same_regular_file(dir.path("folder"), dir.path("folder")));
  EXPECT_FALSE(same_regular_file(dir.path("file"), dir.path("missing")));
  EXPECT_FALSE(same_regular_file("/dev/null", "/dev/null"));
}

TEST(Names, EveryNameNamesAPlainFileHere) {
  // POSIX gives none of these a meaning of its own; Windows refuses each (tests/windows/).
  for (const char* name : {"a.txt", "CON", "nul.txt", "a:b", "dot.", "q?"})
    EXPECT_TRUE(names_plain_file(name)) << name;
}

}  // namespace
}  // namespace platform
