// Header names made safe: always a plain name in the current folder, printed without controls.
#include "vimbro/names.h"

#include <gtest/gtest.h>

namespace vimbro {
namespace {

TEST(LocalName, KeepsOnlyTheLastComponent) {
  struct Case {
    std::string header_name;
    std::optional<std::string> local;
  };
  // A single letter before a colon goes as a drive, so "a:b" gives "b", while "ab:c" and "1:x"
  // stay whole. "x/.." gives nothing: a bad last component does not fall back to the one before
  // it. The NUL case passes its length, 5, since the string would otherwise stop at "nul", a good
  // name.
  const Case cases[] = {
      {"x", "x"},
      {"../x", "x"},
      {"/etc/x", "x"},
      {"..\\x", "x"},
      {"C:\\DATA\\x", "x"},
      {"C:x", "x"},
      {"..\\DATA\\IN.TXT", "IN.TXT"},
      {"dir/sub\\mixed/x.y", "x.y"},
      {"a:b", "b"},
      {"ab:c", "ab:c"},
      {"1:x", "1:x"},
      {" spaced name ", " spaced name "},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"dir/", std::nullopt},
      {"C:", std::nullopt},
      {"x/..", std::nullopt},
      {"C:..", std::nullopt},
      {"bell\a", std::nullopt},
      {std::string("nul\0x", 5), std::nullopt},
      {"del\x7f", std::nullopt},
      {"esc\x1b[2J", std::nullopt},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(local_name(c.header_name), c.local) << c.header_name;
}

TEST(Printable, EscapesEveryByteThatCouldDriveATerminal) {
  EXPECT_EQ(printable("plain name.txt"), "plain name.txt");
  EXPECT_EQ(printable("\x1b[2J\r\n\a"), "\\x1b[2J\\x0d\\x0a\\x07");
  // The length keeps the leading NUL in the string. Bytes from 0x80 up are escaped here, though
  // local_name leaves them in a name.
  EXPECT_EQ(printable(std::string("\0\x7f\x9b\xff", 4)), "\\x00\\x7f\\x9b\\xff");
  EXPECT_EQ(printable("C:\\DATA"), "C:\\DATA");
}

}  // namespace
}  // namespace vimbro
