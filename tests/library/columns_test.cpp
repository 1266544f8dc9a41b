// The width of a text on a terminal, in columns (columns.h), and the cut repair that it decides:
// a header whose letters take more bytes than columns stands whole in a terminal narrower than
// its bytes, which cut every body line; such a text decodes, and says at what width it was cut.
#include "common/columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

namespace {

using vimbro::detail::code_point_columns;
using vimbro::detail::least_columns;

TEST(Columns, EachCharacterCountsTheFewestColumnsATerminalDrawsItIn) {
  struct Case {
    std::string text;
    std::size_t columns;
    const char* what;
  };
  const Case cases[] = {
      {"", 0, "nothing"},
      {"+++ZQFile: hello.txt", 20, "ASCII"},
      {"a\tb", 3, "a tab moves on by one column at least"},
      {"\x1b[31m", 4, "an escape draws nothing, what follows it does"},
      {"\xc3\x9c"
       "bersicht M\xc3\xa4rz \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f"
       "e",
       22, "Latin letters precomposed, and the ambiguous en dash and sharp s"},
      {"U\xcc\x88"
       "bersicht Ma\xcc\x88rz",
       14, "Latin letters with combining diaeresis"},
      {"\xc2\xb1\xc2\xa7", 2, "ambiguous: plus-minus, section sign"},
      {"\xe5\xb9\xb4\xe5\xba\xa6", 4, "CJK ideographs"},
      {"\xef\xbc\xa1\xef\xbc\xa2", 4, "fullwidth Latin"},
      {"\xed\x95\x9c", 2, "a Hangul syllable"},
      {"\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", 2, "the same syllable in conjoining Jamo"},
      {"\xf0\xa0\x80\x80", 2, "an ideograph beyond the first plane"},
      {"\xf0\x9f\x98\x80", 2, "an emoji"},
      {"\xe2\x9d\xa4\xef\xb8\x8f", 1, "a heart with the emoji variation selector"},
      {"a\xe2\x80\x8b"
       "b\xe2\x80\x8e"
       "c\xef\xbb\xbf",
       3, "zero-width space, left-to-right mark, byte-order mark"},
      {"soft\xc2\xadhyphen", 10, "soft hyphen"},
      {"\xc2\x85\xc2\x9b", 0, "C1 controls"},
      {"\xf0\xaa\x9b\xa0", 1, "an unassigned code point in a wide block"},
      {"\xff", 1, "a byte that is never UTF-8"},
      {"\x80", 1, "a continuation byte alone"},
      {"a\xc3", 2, "a character cut short at the end"},
      {"\xe2\x80"
       "A",
       3, "a character cut short before ASCII"},
      {"\xc0\xaf", 2, "an overlong form"},
      {"\xed\xa0\x80", 3, "a surrogate"},
      {"\xf4\x90\x80\x80", 4, "beyond U+10FFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(least_columns(c.text), c.columns) << c.what;
}

TEST(Columns, CodePointsAtTheEdgesOfTheRanges) {
  struct Case {
    char32_t code_point;
    std::size_t columns;
  };
  const Case cases[] = {
      {0x0000, 0},  {0x0009, 1},  {0x001F, 0},  {0x0020, 1},   {0x007E, 1},  {0x007F, 0},
      {0x00A0, 1},  {0x02FF, 1},  {0x0300, 0},  {0x036F, 0},   {0x0370, 1},  {0x10FF, 1},
      {0x1100, 2},  {0x115F, 2},  {0x1160, 0},  {0x11FF, 0},   {0x1200, 1},  {0x3000, 2},
      {0x302A, 0},  {0xFEFF, 0},  {0xFF01, 2},  {0xFF61, 1},   {0x1F600, 2}, {0x1F1E6, 1},
      {0xE0001, 0}, {0xE01EF, 0}, {0xE01F0, 1}, {0x10FFFF, 1}, {0xD800, 1},  {0x110000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(code_point_columns(c.code_point), c.columns)
        << std::hex << static_cast<unsigned long>(c.code_point);
}

// The least width is never more than a terminal that takes its widths from the C library draws:
// where glibc's wcwidth() knows a character, it draws it at least as wide as it counts here.
TEST(Columns, NoCharacterIsWiderThanTheCLibraryDrawsIt) {
#if defined(__GLIBC__)
  const char* const before = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = before != nullptr ? before : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no locale C.UTF-8 here";
  std::size_t known = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const int drawn = ::wcwidth(static_cast<wchar_t>(c));
    if (drawn < 0) continue;
    ++known;
    EXPECT_LE(code_point_columns(c), static_cast<std::size_t>(drawn))
        << std::hex << static_cast<unsigned long>(c);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  // Far more than the table holds: the comparison is of every assigned character.
  EXPECT_GT(known, 100000u);
#else
  GTEST_SKIP() << "wcwidth() of glibc only";
#endif
}

// ---- The cut repair, measured in columns ----

// A line as a terminal width columns wide breaks it, as tmux does: pieces of at most width
// columns; a character of no columns stays with the one before it, and a wide one that does not
// fit in the last column of a piece begins the next.
std::vector<std::string> broken(std::string_view line, std::size_t width) {
  std::vector<std::string> pieces(1);
  std::size_t used = 0;
  while (!line.empty()) {
    const vimbro::detail::Utf8Character character = vimbro::detail::next_utf8(line);
    const std::size_t columns = character.valid ? code_point_columns(character.code_point) : 1;
    if (used + columns > width) {
      pieces.emplace_back();
      used = 0;
    }
    pieces.back().append(line.substr(0, character.size));
    used += columns;
    line.remove_prefix(character.size);
  }
  return pieces;
}

// The text as a terminal width columns wide shows it, each line broken and ended with LF.
std::string as_terminal_shows(std::string_view text, std::size_t width) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    for (const std::string& piece : broken(line, width)) shown.append(piece).append("\n");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  }
  return shown;
}

struct Header {
  std::string name;
  std::size_t columns;  // of the whole header line, "+++ZQFile: " and the name
  const char* what;
};

const std::vector<Header>& headers() {
  static const std::vector<Header> table = {
      // Übersicht März – Grüße 2024.dat, 48 bytes
      {"\xc3\x9c"
       "bersicht M\xc3\xa4rz \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f"
       "e 2024.dat",
       42, "precomposed letters"},
      // the same with combining diaereses, 51 bytes
      {"U\xcc\x88"
       "bersicht Ma\xcc\x88rz \xe2\x80\x93 Gru\xcc\x88\xc3\x9f"
       "e 2024.dat",
       42, "combining marks"},
      // 年度報告書・決算.dat, 39 bytes
      {"\xe5\xb9\xb4\xe5\xba\xa6\xe5\xa0\xb1\xe5\x91\x8a\xe6\x9b\xb8\xe3\x83\xbb\xe6\xb1\xba\xe7\xae\x97.dat",
       31, "CJK"},
      // 😀 Ferien 2024.jpg, 31 bytes
      {"\xf0\x9f\x98\x80 Ferien 2024.jpg", 29, "an emoji"},
  };
  return table;
}

std::string text_of(const Header& header, const std::string& bytes, bool check) {
  vimbro::EncodeOptions options;
  options.check = check;
  return vimbro::encode(header.name, bytes, options).value();
}

std::string described(const vimbro::DecodedText& decoded) {
  std::string words;
  for (const vimbro::Fault& fault : decoded.faults)
    words += std::to_string(fault.line) + ": " + vimbro::describe(fault) + "; ";
  return words;
}

TEST(CutInColumns, AHeaderThatStoodWholeAtTheWidthOfTheCutDecodesAndSaysSo) {
  for (const Header& header : headers()) {
    const std::string header_line = "+++ZQFile: " + header.name;
    ASSERT_EQ(least_columns(header_line), header.columns) << header.what;
    ASSERT_LT(header.columns, header_line.size()) << header.what;
    // Several full lines, and last lines that a cut leaves whole (63 digits) and cuts (42).
    for (const std::size_t size : {200, 1000}) {
      const std::string bytes = testkit::random_bytes(size, static_cast<unsigned>(size));
      for (const bool check : {true, false}) {
        const std::string original = text_of(header, bytes, check);
        for (std::size_t width = header.columns; width < vimbro::kLineDigits; ++width) {
          const std::string where = std::string(header.what) + ", " + std::to_string(size) + " bytes, " +
                                    (check ? "envelope" : "classic") + ", cut at " + std::to_string(width);
          const std::string text = as_terminal_shows(original, width);
          // The header stood whole, and the body lines did not.
          ASSERT_NE(("\n" + text).find("\n" + header_line + "\n"), std::string::npos) << where;
          const vimbro::DecodedText decoded = vimbro::decode(text);
          ASSERT_EQ(decoded.sections.size(), 1u) << where << ": " << described(decoded);
          EXPECT_TRUE(decoded.faults.empty()) << where << ": " << described(decoded);
          const vimbro::Section& section = decoded.sections[0];
          EXPECT_EQ(section.name, header.name) << where;
          EXPECT_EQ(section.bytes, bytes) << where;
          EXPECT_EQ(section.check, check ? vimbro::SectionCheck::kChecked : vimbro::SectionCheck::kNotChecked)
              << where;
          EXPECT_EQ(vimbro::describe(section.repairs), "lines cut at " + std::to_string(width)) << where;
        }
      }
    }
  }
}

TEST(CutInColumns, ACutNarrowerThanTheHeaderCutTheNameAndIsRefused) {
  const std::string bytes = testkit::random_bytes(200, 7);
  for (const Header& header : headers()) {
    for (const bool check : {true, false}) {
      const std::string original = text_of(header, bytes, check);
      // From the narrowest cut the decoder undoes, which leaves "+++ZQFile: " whole.
      for (std::size_t width = 13; width < header.columns; ++width) {
        const std::string where = std::string(header.what) + ", " + (check ? "envelope" : "classic") +
                                  ", cut at " + std::to_string(width);
        const std::string text = as_terminal_shows(original, width);
        // Below the prelude's pieces, if any.
        const auto before_header = text.begin() + static_cast<std::ptrdiff_t>(text.find("+++ZQFile: "));
        const auto header_line = static_cast<std::size_t>(std::count(text.begin(), before_header, '\n')) + 1;
        const vimbro::DecodedText decoded = vimbro::decode(text);
        EXPECT_TRUE(decoded.sections.empty()) << where;
        // The rest of the name stands where the begin line belongs.
        ASSERT_EQ(decoded.faults.size(), 1u) << where << ": " << described(decoded);
        EXPECT_EQ(decoded.faults[0].problem, vimbro::Problem::kNoBegin) << where;
        EXPECT_EQ(decoded.faults[0].line, header_line) << where;
      }
    }
  }
}

// A text that a tmux pane 44 columns wide showed: `cat` of the text of vimbro-encode for the bytes
// 0 to 119 under the name Übersicht März – Grüße 2024.dat (a header of 42 columns and 48 bytes),
// taken with `capture-pane -p` (no -J, so the lines stand as the pane cut them). Made by tmux 3.3a
// in a pane of 44 by 30 (new-session -x 44 -y 30), under the locale C.UTF-8.
TEST(CutInColumns, TheTextThatATmuxPaneCutDecodes) {
  const std::string text = testkit::read_file(VIMBRO_TMUX_FIXTURE);
  ASSERT_FALSE(text.empty());
  std::string bytes;
  for (int byte = 0; byte < 120; ++byte) bytes += static_cast<char>(byte);
  const vimbro::DecodedText decoded = vimbro::decode(text);
  ASSERT_EQ(decoded.sections.size(), 1u) << described(decoded);
  EXPECT_TRUE(decoded.faults.empty()) << described(decoded);
  EXPECT_EQ(decoded.sections[0].name, headers()[0].name);
  EXPECT_EQ(decoded.sections[0].bytes, bytes);
  EXPECT_EQ(decoded.sections[0].check, vimbro::SectionCheck::kChecked);
  EXPECT_EQ(vimbro::describe(decoded.sections[0].repairs), "lines cut at 44");
}

}  // namespace
