// Header names made safe: always a plain name in the current folder, printed without controls.
#include "vimbro/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "common/utf8.h"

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

TEST(PrintableUtf8, KeepsUtf8AndEscapesWhatCouldDriveATerminalOrHideACharacter) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      // Kept: ASCII, Latin letters precomposed and combining, CJK, emoji, characters beside the
      // refused ones.
      {"plain name.txt", "plain name.txt"},
      {"C:\\DATA", "C:\\DATA"},
      {"\xc3\x9c"
       "bersicht M\xc3\xa4rz \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f"
       "e.dat",
       "\xc3\x9c"
       "bersicht M\xc3\xa4rz \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f"
       "e.dat"},
      {"U\xcc\x88"
       "bersicht",
       "U\xcc\x88"
       "bersicht"},
      {"\xe5\xb9\xb4\xe5\xba\xa6.txt", "\xe5\xb9\xb4\xe5\xba\xa6.txt"},
      {"\xf0\x9f\x98\x80.jpg", "\xf0\x9f\x98\x80.jpg"},
      {"a\xc2\xa0"
       "b\xe2\x80\x8a"
       "c\xe2\x80\xaf"
       "d\xe2\x81\xa1"
       "e\xef\xbb\xbc",
       "a\xc2\xa0"
       "b\xe2\x80\x8a"
       "c\xe2\x80\xaf"
       "d\xe2\x81\xa1"
       "e\xef\xbb\xbc"},  // U+00A0, U+200A, U+202F, U+2061, U+FEFC
      // Controls.
      {"\x1b[2J\r\n\a\t", R"(\x1b[2J\x0d\x0a\x07\x09)"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      // Each character that would show the name as another.
      {"a\xc2\x80"
       "b\xc2\x9f"
       "c",
       R"(a\xc2\x80b\xc2\x9fc)"},  // C1 controls
      {"a\xd8\x9c"
       "b",
       "a\\xd8\\x9cb"},  // U+061C
      {"a\xe2\x80\x8b"
       "b\xe2\x80\x8c"
       "c\xe2\x80\x8d"
       "d",
       R"(a\xe2\x80\x8bb\xe2\x80\x8cc\xe2\x80\x8dd)"},  // U+200B to U+200D
      {"a\xe2\x80\x8e"
       "b\xe2\x80\x8f"
       "c",
       R"(a\xe2\x80\x8eb\xe2\x80\x8fc)"},  // U+200E, U+200F
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       R"(a\xe2\x80\xa8b\xe2\x80\xa9c)"},  // U+2028, U+2029
      {"invoice\xe2\x80\xae"
       "fdp.exe",
       R"(invoice\xe2\x80\xaefdp.exe)"},  // U+202E
      {"a\xe2\x80\xaa"
       "b",
       R"(a\xe2\x80\xaab)"},  // U+202A
      {"a\xe2\x81\xa0"
       "b",
       R"(a\xe2\x81\xa0b)"},  // U+2060
      {"a\xe2\x81\xa6"
       "b\xe2\x81\xa9"
       "c",
       R"(a\xe2\x81\xa6b\xe2\x81\xa9c)"},  // U+2066, U+2069
      {"\xef\xbb\xbf"
       "bom",
       R"(\xef\xbb\xbfbom)"},  // U+FEFF
      // Bytes that are not UTF-8, each escaped alone; what follows them is read again.
      {"x\xff.bin", "x\\xff.bin"},
      {"\x80", "\\x80"},
      {"caf\xc3", "caf\\xc3"},
      {"\xc3("
       "a",
       "\\xc3(a"},
      {"\xf0\x9f\x98.jpg", R"(\xf0\x9f\x98.jpg)"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xe0\x80\xaf", R"(\xe0\x80\xaf)"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
      {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
      {"\xe2\xe2\x80\x8b", R"(\xe2\xe2\x80\x8b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_utf8(c.name), c.shown) << printable(c.name);
}

// Whether a character of a name is to be shown as it is: UTF-8, no control, and beyond ASCII not
// one that local_name() refuses in a name.
bool shown_as_it_is(const detail::Utf8Character& character, std::string_view bytes) {
  if (!character.valid || character.code_point < 32 || character.code_point == 127) return false;
  return character.code_point < 128 || local_name(bytes).has_value();
}

// Whatever a name holds, it is shown in UTF-8 with none of the characters that are escaped; a name
// that holds none of them is shown as it is, and an ASCII name as printable() shows it.
TEST(PrintableUtf8, ShowsEveryNameAsUtf8WithoutWhatItEscapes) {
  // Pieces of names: ASCII, good characters of every length, refused ones, bytes that are not UTF-8.
  const std::string pieces[] = {"a",
                                "\t",
                                "\x7f",
                                "\xc3\xa9",
                                "\xc2\x85",
                                "\xe5\xb9\xb4",
                                "\xe2\x80\xae",
                                "\xef\xbb\xbf",
                                "\xf0\x9f\x98\x80",
                                "\xff",
                                "\xc3",
                                "\xe2\x80",
                                "\xed\xa0\x80",
                                "\x80",
                                "."};
  std::mt19937 random(5);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string name;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) name += pieces[random() % std::size(pieces)];
    const std::string shown = printable_utf8(name);
    for (std::string_view rest = shown; !rest.empty();) {
      const detail::Utf8Character character = detail::next_utf8(rest);
      ASSERT_TRUE(shown_as_it_is(character, rest.substr(0, character.size))) << printable(name);
      rest.remove_prefix(character.size);
    }
    bool clean = true;
    for (std::string_view rest = name; !rest.empty();) {
      const detail::Utf8Character character = detail::next_utf8(rest);
      clean = clean && shown_as_it_is(character, rest.substr(0, character.size));
      rest.remove_prefix(character.size);
    }
    EXPECT_EQ(shown == name, clean) << printable(name);
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
      EXPECT_EQ(shown, printable(name));
    }
  }
}

}  // namespace
}  // namespace vimbro
