// How POSIX parts a path: "/" alone, so that "\" and "C:" belong to a file's own name.
#include <gtest/gtest.h>

#include <utility>

#include "platform/names.h"

namespace platform {
namespace {

TEST(Names, AFilesOwnNameFollowsTheLastSlashAlone) {
  // What vimbro-encode --sh holds the name the script unpacks against.
  const std::pair<const char*, const char*> cases[] = {
      {"sub/x", "x"},     {"/abs/y.txt", "y.txt"}, {"back\\slash\\n.txt", "back\\slash\\n.txt"},
      {"C:x", "C:x"},     {"plain", "plain"},      {"dir/", ""},
      {"a/b\\c", "b\\c"},
  };
  for (const auto& [path, own] : cases) EXPECT_EQ(own_name(path), own) << path;
  // Every name is a plain file's name here.
  EXPECT_TRUE(names_plain_file("con.txt"));
}

}  // namespace
}  // namespace platform
