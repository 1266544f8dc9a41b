// Texts saved as UTF-16 or UTF-32: the encoding told by the first bytes and read, in every piece
// size, into the UTF-8 that the section reader knows; every such text decodes to the original
// bytes and says how it was read; what is no character there is U+FFFD and refused where it
// stands; a UTF-8 text is never taken for another encoding; unread() counts the caller's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "channels/text_encoding.h"
#include "tempdir.h"
#include "vimbro/c.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

namespace {

using vimbro::EventKind;
using vimbro::Problem;
using vimbro::TextEncoding;

// The code points of a UTF-8 text; the tests' texts are valid UTF-8.
std::vector<std::uint32_t> code_points(std::string_view utf8) {
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

// Code points written in an encoding as they are, checked for nothing: a lone surrogate or a value
// above U+10FFFF stands as damage would leave it. mark: its byte-order mark first.
std::string written(const std::vector<std::uint32_t>& points, TextEncoding encoding, bool mark) {
  const bool wide = encoding == TextEncoding::kUtf32Le || encoding == TextEncoding::kUtf32Be;
  const bool big = encoding == TextEncoding::kUtf16Be || encoding == TextEncoding::kUtf32Be;
  std::string text;
  const auto unit = [&](std::uint32_t value) {
    const std::size_t bytes = wide ? 4 : 2;
    for (std::size_t k = 0; k < bytes; ++k) {
      const std::size_t shift = 8 * (big ? bytes - 1 - k : k);
      text += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  if (mark) unit(0xFEFF);
  for (const std::uint32_t point : points) {
    if (!wide && point > 0xFFFF && point <= 0x10FFFF) {
      unit(0xD800 + ((point - 0x10000) >> 10));
      unit(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      unit(point);
    }
  }
  return text;
}

std::string in_encoding(std::string_view utf8, TextEncoding encoding, bool mark) {
  if (encoding == TextEncoding::kUtf8) return std::string(utf8);
  return written(code_points(utf8), encoding, mark);
}

std::string with_lf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

struct Encoding {
  TextEncoding encoding;
  bool mark;
  std::string words;  // what describe() says of every section
};

const std::vector<Encoding>& encodings() {
  static const std::vector<Encoding> table = {
      {TextEncoding::kUtf8, false, ""},
      {TextEncoding::kUtf16Le, true, "read as UTF-16LE"},
      {TextEncoding::kUtf16Be, true, "read as UTF-16BE"},
      {TextEncoding::kUtf32Le, true, "read as UTF-32LE"},
      {TextEncoding::kUtf32Be, true, "read as UTF-32BE"},
      {TextEncoding::kUtf16Le, false, "read as UTF-16LE without a byte-order mark"},
      {TextEncoding::kUtf16Be, false, "read as UTF-16BE without a byte-order mark"},
      {TextEncoding::kUtf32Le, false, "read as UTF-32LE without a byte-order mark"},
      {TextEncoding::kUtf32Be, false, "read as UTF-32BE without a byte-order mark"},
  };
  return table;
}

std::string shown(const Encoding& e) { return e.words.empty() ? std::string("UTF-8") : e.words; }

bool same(const vimbro::Repairs& a, const vimbro::Repairs& b) {
  return a.frame() == b.frame() && a.cut_width == b.cut_width && a.byte_order_mark == b.byte_order_mark &&
         a.space_stuffing == b.space_stuffing && a.character_references == b.character_references &&
         a.encoding == b.encoding && a.encoding_mark == b.encoding_mark;
}

// The streaming decoder fed in random pieces, a third of them of one byte (so that code units,
// pairs of surrogates and the first bytes are split), into a random buffer; every piece is
// counted by unread() until it is read. As decode() reports it.
// fixed: pieces of that size each instead.
vimbro::DecodedText stream(std::string_view text, std::mt19937& random, bool one_byte_each = false,
                           std::size_t fixed = 0) {
  vimbro::Decoder decoder;
  vimbro::DecodedText result;
  std::vector<char> out(random() % 2 == 0 ? 1 + random() % 200 : 64 * vimbro::kDecodeBufferSize);
  const std::size_t longest = random() % 2 == 0 ? 1 + random() % 300 : 1 + random() % 40000;
  std::string bytes;
  std::size_t header_line = 0;
  auto drain = [&] {
    for (int events = 0;; ++events) {
      if (events > 1000000) {
        ADD_FAILURE() << "the drain loop does not end";
        return;
      }
      const vimbro::Event event = decoder.next(out.data(), out.size());
      switch (event.kind) {
        case EventKind::kNeedInput:
        case EventKind::kFinished:
          return;
        case EventKind::kSectionStart:
          bytes.clear();
          header_line = event.line;
          break;
        case EventKind::kBytes:
          bytes.append(out.data(), event.size);
          break;
        case EventKind::kSectionEnd:
          result.sections.push_back(
              {std::string(decoder.name()), bytes, header_line, decoder.repairs(), {}, {}, {}});
          break;
        case EventKind::kFault:
          result.faults.push_back(event.fault);
          break;
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = fixed != 0                           ? fixed
                             : one_byte_each || random() % 3 == 0 ? 1
                                                                  : 1 + random() % longest;
    const std::string_view piece = text.substr(at, size);
    EXPECT_TRUE(decoder.feed(piece));
    EXPECT_EQ(decoder.unread(), piece.size());
    drain();
    EXPECT_EQ(decoder.unread(), 0u);
    at += piece.size();
  }
  decoder.finish();
  drain();
  return result;
}

std::string described(const vimbro::DecodedText& text) {
  std::string words;
  for (const vimbro::Fault& fault : text.faults) {
    words += std::to_string(fault.line);
    words += ": ";
    words += vimbro::describe(fault);
    words += "; ";
  }
  return words;
}

// Decodes text at once and streamed, holds the two to the same report, and returns it; pieces of
// 1 to 7 bytes each too with every_size.
vimbro::DecodedText decoded(const std::string& text, std::mt19937& random, const std::string& where,
                            bool every_size = false) {
  vimbro::DecodedText whole = vimbro::decode(text);
  const int trials = every_size ? 10 : 3;
  for (int trial = 0; trial < trials; ++trial) {
    const std::size_t fixed = trial >= 3 ? static_cast<std::size_t>(trial - 2) : 0;
    const vimbro::DecodedText streamed = stream(text, random, trial == 0, fixed);
    EXPECT_EQ(streamed.sections.size(), whole.sections.size()) << where;
    for (std::size_t i = 0; i < std::min(streamed.sections.size(), whole.sections.size()); ++i) {
      EXPECT_EQ(streamed.sections[i].name, whole.sections[i].name) << where;
      EXPECT_EQ(streamed.sections[i].bytes, whole.sections[i].bytes) << where;
      EXPECT_EQ(streamed.sections[i].line, whole.sections[i].line) << where;
      EXPECT_TRUE(same(streamed.sections[i].repairs, whole.sections[i].repairs)) << where;
    }
    EXPECT_EQ(described(streamed), described(whole)) << where << (fixed != 0 ? ", pieces of " : "") << fixed;
  }
  return whole;
}

std::string name_for(std::size_t n, bool check) {
  std::string name = check ? "checked-" : "classic-";
  name += std::to_string(n);
  return name;
}

std::string bytes_for(std::size_t n) { return testkit::random_bytes(n, static_cast<unsigned>(n) + 7); }

TEST(TextEncoding, EveryEncodingWithAndWithoutItsMarkDecodesToTheOriginalAndSaysSo) {
  std::mt19937 random(16);
  for (const Encoding& encoding : encodings()) {
    for (const bool check : {true, false}) {
      for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{52}, std::size_t{4096}}) {
        const std::string utf8_crlf = *vimbro::encode(name_for(n, check), bytes_for(n), {check, 1, 1, false});
        for (const bool lf : {false, true}) {
          const std::string utf8 = lf ? with_lf(utf8_crlf) : utf8_crlf;
          const std::string where = shown(encoding) + ", " + name_for(n, check) + (lf ? ", LF" : ", CR LF");
          const vimbro::DecodedText result =
              decoded(in_encoding(utf8, encoding.encoding, encoding.mark), random, where);
          ASSERT_TRUE(result.faults.empty()) << where << ": " << described(result);
          ASSERT_EQ(result.sections.size(), 1u) << where;
          const vimbro::Section& section = result.sections[0];
          EXPECT_EQ(section.name, name_for(n, check)) << where;
          EXPECT_EQ(section.bytes, bytes_for(n)) << where;
          EXPECT_EQ(section.check, check ? vimbro::SectionCheck::kChecked : vimbro::SectionCheck::kNotChecked)
              << where;
          // The lines are those of the text: the header stands where it stands in the UTF-8.
          EXPECT_EQ(section.line, vimbro::decode(utf8).sections.at(0).line) << where;
          EXPECT_EQ(vimbro::describe(section.repairs), encoding.words) << where;
          EXPECT_EQ(section.repairs.encoding, encoding.encoding) << where;
          EXPECT_EQ(section.repairs.encoding_mark, encoding.mark) << where;
          EXPECT_FALSE(section.repairs.byte_order_mark) << where;
          EXPECT_EQ(section.repairs.any(), encoding.encoding != TextEncoding::kUtf8) << where;
        }
      }
    }
  }
}

TEST(TextEncoding, EverySectionOfTheInputSaysItsEncodingWithItsOwnRepairs) {
  // A mail of a run of two and a classic text, the second quoted; and a later mark of the same
  // encoding in the middle, as joining two saved files puts it there.
  const std::string first = *vimbro::encode("a.bin", bytes_for(100), {true, 1, 2, false});
  std::string quoted = "> ";
  const std::string second = *vimbro::encode("b.bin", bytes_for(200), {true, 2, 2, false});
  for (std::size_t at = 0; at < second.size(); ++at) {
    quoted += second[at];
    if (second[at] == '\n' && at + 1 < second.size()) quoted += "> ";
  }
  const std::string third = *vimbro::encode("c.bin", bytes_for(3), {false, 1, 1, false});
  std::string mail = "Hi,\r\nthe files:\r\n";
  mail += first;
  mail += "\r\n-- \r\n";
  mail += quoted;
  mail += "\xEF\xBB\xBF";
  mail += third;
  std::mt19937 random(5);
  for (const Encoding& encoding : encodings()) {
    const vimbro::DecodedText result =
        decoded(in_encoding(mail, encoding.encoding, encoding.mark), random, shown(encoding));
    ASSERT_TRUE(result.faults.empty()) << shown(encoding) << ": " << described(result);
    ASSERT_EQ(result.sections.size(), 3u) << shown(encoding);
    const std::string words[] = {"", "quoted with \"> \"", "byte-order mark"};
    for (std::size_t i = 0; i < 3; ++i) {
      std::string expected = words[i];
      if (!expected.empty() && !encoding.words.empty()) expected += ", ";
      expected += encoding.words;
      EXPECT_EQ(vimbro::describe(result.sections[i].repairs), expected)
          << shown(encoding) << ", section " << i;
    }
    EXPECT_EQ(result.sections[0].bytes, bytes_for(100)) << shown(encoding);
    EXPECT_EQ(result.sections[1].bytes, bytes_for(200)) << shown(encoding);
    EXPECT_EQ(result.sections[2].bytes, bytes_for(3)) << shown(encoding);
  }
}

TEST(TextEncoding, ANameBeyondAsciiComesOutAsItsUtf8AndPassesItsCheck) {
  // Letters of two bytes and three in UTF-8, and one beyond U+FFFF: a pair of surrogates in UTF-16.
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9D\x84\x9E.txt";
  std::mt19937 random(9);
  for (const Encoding& encoding : encodings()) {
    for (const bool check : {true, false}) {
      const std::string text = *vimbro::encode(name, bytes_for(61), {check, 1, 1, false});
      const vimbro::DecodedText result =
          decoded(in_encoding(text, encoding.encoding, encoding.mark), random, shown(encoding));
      ASSERT_TRUE(result.faults.empty()) << shown(encoding) << ": " << described(result);
      ASSERT_EQ(result.sections.size(), 1u);
      EXPECT_EQ(result.sections[0].name, name) << shown(encoding);
      EXPECT_EQ(result.sections[0].bytes, bytes_for(61)) << shown(encoding);
    }
  }
}

// A text in its envelope of 300 bytes: line 1 the prelude, 2 the header, 3 the begin line, 4 to 8
// full body lines, 9 the last body line of 60 digits, 10 the end marker, 11 the trailer.
const std::string& damage_base() {
  static const std::string text = *vimbro::encode("damage.bin", bytes_for(300));
  return text;
}

// In damaged(): the line goes, or its digit becomes another one.
constexpr std::uint32_t kLineLost = 0;
constexpr std::uint32_t kOtherDigit = 1;

// The code points of damage_base() with the one at column (from 1) of line replaced by value.
std::vector<std::uint32_t> damaged(std::size_t line, std::size_t column, std::uint32_t value) {
  const std::string& base = damage_base();
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < base.size();) {
    const std::size_t end = base.find("\r\n", from);
    lines.push_back(base.substr(from, end - from));
    from = end + 2;
  }
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == line && value == kLineLost) continue;
    std::vector<std::uint32_t> of_line = code_points(lines[i]);
    if (i + 1 == line) {
      std::uint32_t& point = of_line.at(column - 1);
      point = value != kOtherDigit ? value : point == 'A' ? 'B' : 'A';
    }
    points.insert(points.end(), of_line.begin(), of_line.end());
    points.push_back('\r');
    points.push_back('\n');
  }
  return points;
}

TEST(TextEncoding, DamageAndWhatIsNoCharacterAreRefusedAtTheirLine) {
  struct Case {
    std::string what;
    TextEncoding encoding;
    bool mark;
    std::vector<std::uint32_t> text;
    Problem problem;
    std::size_t line;
    std::size_t detail;
  };
  const Case cases[] = {
      {"a digit changed to \"!\"", TextEncoding::kUtf16Le, true, damaged(5, 10, '!'), Problem::kBadCharacter,
       5, 10},
      {"a line lost", TextEncoding::kUtf16Be, true, damaged(6, 1, kLineLost), Problem::kSizeMismatch, 10, 0},
      {"a digit changed to another", TextEncoding::kUtf32Le, false, damaged(7, 3, kOtherDigit),
       Problem::kCheckMismatch, 11, 0},
      {"a lone high surrogate in a full line", TextEncoding::kUtf16Le, false, damaged(6, 1, 0xD800),
       Problem::kBadCharacter, 6, 1},
      {"a lone low surrogate in a full line", TextEncoding::kUtf16Be, false, damaged(4, 68, 0xDFFF),
       Problem::kBadCharacter, 4, 68},
      {"a lone surrogate in the last line", TextEncoding::kUtf16Le, true, damaged(9, 30, 0xDC00),
       Problem::kBadCharacter, 9, 30},
      {"a value above U+10FFFF", TextEncoding::kUtf32Le, true, damaged(8, 20, 0x110000),
       Problem::kBadCharacter, 8, 20},
      {"a surrogate in UTF-32", TextEncoding::kUtf32Be, false, damaged(5, 2, 0xDABC), Problem::kBadCharacter,
       5, 2},
      // The name's check in the trailer sees the U+FFFD in place of the letter.
      {"a lone surrogate in the name", TextEncoding::kUtf16Le, true, damaged(2, 13, 0xD834),
       Problem::kNameMismatch, 11, 0},
  };
  std::mt19937 random(23);
  for (const Case& c : cases) {
    const vimbro::DecodedText result = decoded(written(c.text, c.encoding, c.mark), random, c.what);
    EXPECT_TRUE(result.sections.empty()) << c.what;
    ASSERT_EQ(result.faults.size(), 1u) << c.what << ": " << described(result);
    EXPECT_EQ(result.faults[0].problem, c.problem) << c.what << ": " << described(result);
    EXPECT_EQ(result.faults[0].line, c.line) << c.what << ": " << described(result);
    if (c.detail != 0) {
      EXPECT_EQ(result.faults[0].detail, c.detail) << c.what << ": " << described(result);
    }
  }
}

TEST(TextEncoding, WhatIsNoCharacterBecomesTheReplacementCharacterInAClassicName) {
  // A classic section has no check of its name: the U+FFFD shows in it where the damage stood.
  const std::string text = *vimbro::encode("ab", "xyz", {false, 1, 1, false});
  std::vector<std::uint32_t> points = code_points(text);
  const std::size_t b = text.find("ab") + 1;
  struct Case {
    TextEncoding encoding;
    std::uint32_t value;
  };
  for (const Case c : {Case{TextEncoding::kUtf16Le, 0xDC00}, Case{TextEncoding::kUtf16Be, 0xD800},
                       Case{TextEncoding::kUtf32Le, 0x110000}, Case{TextEncoding::kUtf32Be, 0xFFFFFFFF}}) {
    points[b] = c.value;
    const vimbro::DecodedText result = vimbro::decode(written(points, c.encoding, true));
    ASSERT_EQ(result.sections.size(), 1u) << described(result);
    EXPECT_EQ(result.sections[0].name, "a\xEF\xBF\xBD");
    EXPECT_EQ(result.sections[0].bytes, "xyz");
  }
}

// The encoding stage alone: input bytes, whole and a byte at a time, and the UTF-8 it hands on.
std::string through_stage(std::string_view input, bool byte_by_byte, TextEncoding& encoding, bool& mark) {
  vimbro::detail::TextEncodingReader reader;
  std::string out;
  const std::size_t step = byte_by_byte ? 1 : input.size();
  // Every piece until the reader needs input; a text in another encoding it reports is taken.
  const auto drain = [&] {
    for (;;) {
      if (const std::string_view piece = reader.next(); !piece.empty())
        out += piece;
      else if (reader.other_text() == 0)
        return;
    }
  };
  for (std::size_t at = 0; at < input.size(); at += step) {
    reader.feed(input.substr(at, step));
    drain();
    EXPECT_EQ(reader.unread(), 0u);
  }
  reader.finish();
  drain();
  EXPECT_TRUE(reader.done());
  encoding = reader.encoding();
  mark = reader.mark();
  return out;
}

TEST(TextEncoding, TheFirstBytesTellTheEncodingAndEveryCodeUnitBecomesItsUtf8) {
  using namespace std::string_literals;
  struct Case {
    std::string input;
    TextEncoding encoding;
    bool mark;
    std::string utf8;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      // The marks; FF FE 00 00 is UTF-32LE's, and the mark itself is not handed on.
      {"\xFF\xFE"
       "A\0B\0"s,
       TextEncoding::kUtf16Le, true, "AB"},
      {"\xFE\xFF\0A\0B"s, TextEncoding::kUtf16Be, true, "AB"},
      {"\xFF\xFE\0\0A\0\0\0"s, TextEncoding::kUtf32Le, true, "A"},
      {"\0\0\xFE\xFF\0\0\0A"s, TextEncoding::kUtf32Be, true, "A"},
      {"\xFF\xFE"s, TextEncoding::kUtf16Le, true, ""},
      {"\xFF\xFE\0"s, TextEncoding::kUtf16Le, true, replacement},
      // Without a mark: ASCII beside zero bytes.
      {"A\0B\0"s, TextEncoding::kUtf16Le, false, "AB"},
      {"\0A\0B"s, TextEncoding::kUtf16Be, false, "AB"},
      {"A\0\0\0"s, TextEncoding::kUtf32Le, false, "A"},
      {"\0\0\0A"s, TextEncoding::kUtf32Be, false, "A"},
      {"\r\0\n\0"s, TextEncoding::kUtf16Le, false, "\r\n"},
      // Characters of two, three and four bytes in UTF-8, U+0000 and a later mark as they are.
      {"\xFF\xFE\xFC\0\xE5\x65\x34\xD8\x1E\xDD\0\0\xFF\xFE"s, TextEncoding::kUtf16Le, true,
       "\xC3\xBC\xE6\x97\xA5\xF0\x9D\x84\x9E\0\xEF\xBB\xBF"s},
      {"\0\0\xFE\xFF\0\x01\xD1\x1E\0\0\0\xFC"s, TextEncoding::kUtf32Be, true, "\xF0\x9D\x84\x9E\xC3\xBC"},
      // What is no character: one U+FFFD each, never dropped, never more.
      {"\xFF\xFE\x00\xD8"
       "A\0"s,
       TextEncoding::kUtf16Le, true, replacement + "A"},
      {"\xFF\xFE\x00\xDC\x00\xDC"s, TextEncoding::kUtf16Le, true, replacement + replacement},
      {"\xFE\xFF\xD8\x00\xD8\x00\xDC\x00"s, TextEncoding::kUtf16Be, true, replacement + "\xF0\x90\x80\x80"},
      {"\xFF\xFE"
       "A\0\x00\xD8"s,
       TextEncoding::kUtf16Le, true, "A" + replacement},
      {"\xFF\xFE"
       "A\0B"s,
       TextEncoding::kUtf16Le, true, "A" + replacement},
      {"\xFF\xFE"
       "A\0\x00\xD8X"s,
       TextEncoding::kUtf16Le, true, "A" + replacement + replacement},
      {"\xFF\xFE\0\0\0\0\x11\0\0\xD8\0\0"s, TextEncoding::kUtf32Le, true, replacement + replacement},
      {"\0\0\0A\0\0"s, TextEncoding::kUtf32Be, false, "A" + replacement},
      // UTF-8 and other bytes, handed on as they are.
      {"+++ZQFile: x"s, TextEncoding::kUtf8, false, "+++ZQFile: x"},
      {"\xEF\xBB\xBF+++"s, TextEncoding::kUtf8, false, "\xEF\xBB\xBF+++"},
      {"A\0\xC3\0"s, TextEncoding::kUtf8, false, "A\0\xC3\0"s},
      {"A\0"s, TextEncoding::kUtf8, false, "A\0"s},
      {"\0A\0"s, TextEncoding::kUtf8, false, "\0A\0"s},
      {"\xFF"s, TextEncoding::kUtf8, false, "\xFF"},
      {"\xFE\xFE\0A"s, TextEncoding::kUtf8, false, "\xFE\xFE\0A"s},
      {""s, TextEncoding::kUtf8, false, ""},
  };
  for (const Case& c : cases) {
    for (const bool byte_by_byte : {false, true}) {
      TextEncoding encoding = TextEncoding::kUtf8;
      bool mark = false;
      EXPECT_EQ(through_stage(c.input, byte_by_byte, encoding, mark), c.utf8)
          << testing::PrintToString(c.input) << (byte_by_byte ? ", a byte at a time" : "");
      EXPECT_EQ(encoding, c.encoding) << testing::PrintToString(c.input);
      EXPECT_EQ(mark, c.mark) << testing::PrintToString(c.input);
    }
  }
}

TEST(TextEncoding, AUtf8TextIsNeverTakenForAnotherEncoding) {
  // Any start without a zero byte that is no mark of UTF-16: UTF-8, handed on byte for byte, and
  // known as soon as two bytes show it.
  std::mt19937 random(77);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string start(random() % 9, '\0');
    for (char& c : start) c = static_cast<char>(1 + random() % 255);
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) continue;
    for (const bool whole : {false, true}) {
      const std::optional<vimbro::detail::DetectedEncoding> detected =
          vimbro::detail::detect_encoding(start, whole);
      if (start.size() < 2 && !whole) continue;
      ASSERT_TRUE(detected.has_value()) << testing::PrintToString(start);
      EXPECT_EQ(detected->encoding, TextEncoding::kUtf8) << testing::PrintToString(start);
      EXPECT_EQ(detected->mark_length, 0u);
    }
    TextEncoding encoding = TextEncoding::kUtf16Le;
    bool mark = true;
    EXPECT_EQ(through_stage(start, true, encoding, mark), start);
    EXPECT_EQ(encoding, TextEncoding::kUtf8);
  }
}

TEST(TextEncoding, UnreadCountsTheBytesTheCallerFed) {
  // Far more than the stage's buffer takes at once, so that the piece is read in turns.
  const std::string text =
      in_encoding(*vimbro::encode("big.bin", bytes_for(100000)), TextEncoding::kUtf16Be, false);
  ASSERT_GT(text.size(), 4 * vimbro::detail::TextEncodingReader::kBufferSize);
  vimbro::Decoder decoder;
  ASSERT_TRUE(decoder.feed(text));
  EXPECT_EQ(decoder.unread(), text.size());
  EXPECT_EQ(decoder.repairs().encoding, TextEncoding::kUtf8) << "nothing before the first section";
  std::vector<char> out(vimbro::kDecodeBufferSize);
  std::size_t before = decoder.unread();
  std::size_t partly_read = 0;
  std::size_t bytes = 0;
  bool ended = false;
  for (int events = 0;; ++events) {
    ASSERT_LT(events, 1000000) << "the loop does not end";
    const vimbro::Event event = decoder.next(out.data(), out.size());
    if (event.kind == EventKind::kNeedInput) break;
    ASSERT_NE(event.kind, EventKind::kFault) << vimbro::describe(event.fault);
    if (event.kind == EventKind::kBytes) bytes += event.size;
    ended = ended || event.kind == EventKind::kSectionEnd;
    const std::size_t now = decoder.unread();
    EXPECT_LE(now, before) << "unread() grew";
    // Each turn of the stage's buffer takes more of the piece.
    if (now < before && now > 0) ++partly_read;
    before = now;
    if (now > 0) {
      EXPECT_FALSE(decoder.feed("more")) << "a piece was taken over one not read to its end";
    }
    EXPECT_EQ(decoder.unread(), now) << "a refused piece changed unread()";
  }
  EXPECT_GE(partly_read, 4u) << "the piece was not counted as it was read";
  EXPECT_EQ(decoder.unread(), 0u);
  // Everything fed is read: the next piece is taken, and the section ends by its trailer.
  ASSERT_TRUE(decoder.feed(std::string_view()));
  decoder.finish();
  for (vimbro::Event event; (event = decoder.next(out.data(), out.size())).kind != EventKind::kFinished;) {
    ASSERT_NE(event.kind, EventKind::kFault) << vimbro::describe(event.fault);
    if (event.kind == EventKind::kBytes) bytes += event.size;
    ended = ended || event.kind == EventKind::kSectionEnd;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(bytes, 100000u);
  EXPECT_EQ(vimbro::describe(decoder.repairs()), "read as UTF-16BE without a byte-order mark");
  // A piece that the stage's buffer takes whole is read, though its lines are not read yet: the
  // next piece is taken then, and the two make one text.
  decoder.reset();
  const std::string small =
      in_encoding(*vimbro::encode("small.bin", bytes_for(500)), TextEncoding::kUtf16Le, true);
  const std::size_t half = small.size() / 2 + 1;
  ASSERT_TRUE(decoder.feed(std::string_view(small).substr(0, half)));
  const vimbro::Event first = decoder.next(out.data(), out.size());
  EXPECT_EQ(first.kind, EventKind::kSectionStart);
  EXPECT_EQ(decoder.unread(), 0u);
  ASSERT_TRUE(decoder.feed(std::string_view(small).substr(half)));
  EXPECT_EQ(decoder.unread(), small.size() - half);
  decoder.finish();
  std::string decoded_bytes;
  for (vimbro::Event event; (event = decoder.next(out.data(), out.size())).kind != EventKind::kFinished;) {
    ASSERT_NE(event.kind, EventKind::kFault) << vimbro::describe(event.fault);
    if (event.kind == EventKind::kBytes) decoded_bytes.append(out.data(), event.size);
  }
  EXPECT_EQ(decoded_bytes, bytes_for(500));
  // reset() forgets the encoding with the text.
  decoder.reset();
  const std::string plain = *vimbro::encode("plain", "abc");
  ASSERT_TRUE(decoder.feed(plain));
  decoder.finish();
  for (vimbro::Event event; (event = decoder.next(out.data(), out.size())).kind != EventKind::kFinished;)
    ASSERT_NE(event.kind, EventKind::kFault) << vimbro::describe(event.fault);
  EXPECT_EQ(decoder.sections(), 1u);
  EXPECT_EQ(decoder.repairs().encoding, TextEncoding::kUtf8);
  EXPECT_EQ(vimbro::describe(decoder.repairs()), "");
}

std::string words_of(TextEncoding encoding, bool mark) {
  for (const Encoding& e : encodings())
    if (e.encoding == encoding && (e.mark == mark || encoding == TextEncoding::kUtf8)) return e.words;
  return "?";
}

std::size_t line_ends(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(TextEncoding, TextsOfTwoEncodingsJoinedAreEachReadAsWhatTheyAre) {
  // Three texts joined, as `cat a.vim b.vim c.vim` joins them: the first and the last in one
  // encoding, the middle one in another. A classic text ends with its end marker, so the next
  // begins on that line; a text in its envelope ends with a line end.
  struct Case {
    TextEncoding first;
    bool first_mark;
    TextEncoding second;
    bool second_mark;
  };
  using E = TextEncoding;
  const Case cases[] = {
      {E::kUtf16Le, true, E::kUtf8, false},     {E::kUtf16Le, false, E::kUtf8, false},
      {E::kUtf8, false, E::kUtf16Le, true},     {E::kUtf8, false, E::kUtf16Le, false},
      {E::kUtf16Be, true, E::kUtf8, false},     {E::kUtf8, false, E::kUtf16Be, false},
      {E::kUtf8, false, E::kUtf16Be, true},     {E::kUtf32Le, true, E::kUtf8, false},
      {E::kUtf32Be, false, E::kUtf8, false},    {E::kUtf8, false, E::kUtf32Le, false},
      {E::kUtf8, false, E::kUtf32Be, true},     {E::kUtf16Le, true, E::kUtf16Be, true},
      {E::kUtf16Le, true, E::kUtf16Be, false},  {E::kUtf16Be, false, E::kUtf16Le, false},
      {E::kUtf16Le, false, E::kUtf32Le, false}, {E::kUtf32Le, true, E::kUtf16Be, true},
      {E::kUtf32Be, false, E::kUtf16Le, false}, {E::kUtf32Le, false, E::kUtf32Be, true},
  };
  // Names beyond ASCII, one beyond U+FFFF: their UTF-8 must come out in every encoding.
  const std::string names[] = {"first-\xC3\xBC.bin", "\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9D\x84\x9E.txt",
                               "third.bin"};
  const std::size_t sizes[] = {100, 52, 3000};
  std::mt19937 random(31);
  for (const Case& c : cases) {
    for (const bool check : {true, false}) {
      std::string utf8;
      std::string joined;
      for (std::size_t i = 0; i < 3; ++i) {
        const std::string text = *vimbro::encode(names[i], bytes_for(sizes[i]), {check, 1, 1, false});
        utf8 += text;
        joined +=
            i == 1 ? in_encoding(text, c.second, c.second_mark) : in_encoding(text, c.first, c.first_mark);
      }
      const std::string where = shown({c.first, c.first_mark, words_of(c.first, c.first_mark)}) + " / " +
                                shown({c.second, c.second_mark, words_of(c.second, c.second_mark)}) +
                                (check ? ", in the envelope" : ", classic");
      const vimbro::DecodedText expected = vimbro::decode(utf8);
      ASSERT_EQ(expected.sections.size(), 3u);
      const vimbro::DecodedText result = decoded(joined, random, where, true);
      ASSERT_TRUE(result.faults.empty()) << where << ": " << described(result);
      ASSERT_EQ(result.sections.size(), 3u) << where;
      for (std::size_t i = 0; i < 3; ++i) {
        const vimbro::Section& section = result.sections[i];
        const TextEncoding encoding = i == 1 ? c.second : c.first;
        const bool mark = encoding != TextEncoding::kUtf8 && (i == 1 ? c.second_mark : c.first_mark);
        EXPECT_EQ(section.name, names[i]) << where << ", section " << i;
        EXPECT_EQ(section.bytes, bytes_for(sizes[i])) << where << ", section " << i;
        EXPECT_EQ(section.check, expected.sections[i].check) << where << ", section " << i;
        // The lines are those of the text: each header stands where it stands in the UTF-8.
        EXPECT_EQ(section.line, expected.sections[i].line) << where << ", section " << i;
        EXPECT_EQ(section.repairs.encoding, encoding) << where << ", section " << i;
        EXPECT_EQ(section.repairs.encoding_mark, mark) << where << ", section " << i;
        EXPECT_EQ(vimbro::describe(section.repairs), words_of(encoding, mark)) << where << ", section " << i;
      }
    }
  }
}

// text as UTF-8: the test's own writer, as in_encoding() writes the others.
std::string utf8_of(const std::vector<std::uint32_t>& points) {
  std::string text;
  for (const std::uint32_t c : points) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

TEST(TextEncoding, AGenuineTextIsReadInOneEncodingToItsEnd) {
  // Lines of CJK that read as ASCII bytes in another encoding: "中上" is "-N" LF "N" in UTF-8,
  // "一一" is "00 N 00 N" (UTF-16BE without a mark) in UTF-16LE and "N 00 N 00" in UTF-16BE, "丁"
  // U+4E01 and the other byte order's mark U+FFFE as the bytes that "FE FF" are; none of them is
  // a text of another encoding, and the stage hands on the text's own UTF-8, byte for byte.
  const std::string cjk_lines =
      "Hi,\r\n"
      "\xE4\xB8\xAD\xE4\xB8\x8A\xE6\x96\x87\r\n"  // 中上文
      "\xE4\xB8\x80\xE4\xB8\x80\xE5\xAF\xB9\r\n"  // 一一对
      "\xE4\xB8\x81\xE4\xB8\x80\r\n"              // 丁一
      "\xE2\xAC\xAB lozenge\r\n"                  // ⬫ and ASCII
      "\xEF\xBB\xBF\xE4\xB8\x80\r\n"              // a mark of its own encoding first
      "\xF0\x9D\x84\x9E\xE4\xB8\x80\r\n";         // beyond U+FFFF
  const std::string text = cjk_lines + *vimbro::encode("\xE4\xB8\x80.bin", bytes_for(300)) + cjk_lines +
                           *vimbro::encode("b", bytes_for(7), {false, 1, 1, false}) + cjk_lines;
  std::mt19937 random(3);
  for (const Encoding& encoding : encodings()) {
    if (encoding.encoding == TextEncoding::kUtf8) continue;
    const std::string saved = in_encoding(text, encoding.encoding, encoding.mark);
    for (const bool byte_by_byte : {false, true}) {
      TextEncoding read = TextEncoding::kUtf8;
      bool mark = false;
      EXPECT_EQ(through_stage(saved, byte_by_byte, read, mark), text) << shown(encoding);
      EXPECT_EQ(read, encoding.encoding) << shown(encoding);
    }
    const vimbro::DecodedText result = decoded(saved, random, shown(encoding));
    ASSERT_TRUE(result.faults.empty()) << shown(encoding) << ": " << described(result);
    ASSERT_EQ(result.sections.size(), 2u) << shown(encoding);
    EXPECT_EQ(vimbro::describe(result.sections[1].repairs), encoding.words);
  }
  // A UTF-8 text of random lines, any character but U+0000: handed on as it stands.
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::uint32_t> points;
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t kind = random() % 6;
      std::uint32_t c = kind == 0   ? '\n'
                        : kind == 1 ? '+'
                        : kind == 2 ? 1 + random() % 0x7F
                        : kind == 3 ? 0x80 + random() % 0x780
                        : kind == 4 ? 0x800 + random() % 0xF800
                                    : 0x10000 + random() % 0x100000;
      if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
      points.push_back(c);
    }
    const std::string utf8 = utf8_of(points);
    TextEncoding read = TextEncoding::kUtf16Le;
    bool mark = true;
    ASSERT_EQ(through_stage(utf8, trial % 2 == 0, read, mark), utf8);
    EXPECT_EQ(read, TextEncoding::kUtf8);
  }
}

TEST(TextEncoding, ATextInAnotherEncodingThatCannotBeToldIsReportedAtItsLine) {
  using E = TextEncoding;
  const std::string first = *vimbro::encode("first.bin", bytes_for(100));
  const std::string classic = *vimbro::encode("classic.bin", bytes_for(60), {false, 1, 1, false});
  const std::string second = *vimbro::encode("second.bin", bytes_for(200));
  const std::string mail = "Hi,\r\nthe file:\r\n";
  struct Case {
    std::string what;
    std::string input;
    std::vector<std::string> sections;  // the names of the sections read
    std::size_t line;                   // of the fault
    std::size_t bits;
  };
  const Case cases[] = {
      // A UTF-8 text that begins with other lines, after one of UTF-16 or UTF-32: read as that,
      // it has no line end, so the fault stands at the line where it began.
      {"UTF-16LE, then a UTF-8 mail",
       in_encoding(first, E::kUtf16Le, true) + mail + second,
       {"first.bin"},
       line_ends(first) + 1,
       8},
      {"UTF-32BE, then a UTF-8 mail",
       in_encoding(first, E::kUtf32Be, false) + mail + second,
       {"first.bin"},
       line_ends(first) + 1,
       8},
      // The classic section before it ends with its end marker, on the line the mail joins: it is
      // read to its end, and the fault told after it.
      {"classic UTF-16BE, then a UTF-8 mail",
       in_encoding(classic, E::kUtf16Be, true) + mail + second,
       {"classic.bin"},
       line_ends(classic) + 1,
       8},
      // A text of UTF-16 or UTF-32 that begins on a line of UTF-8 that has no line end.
      {"notes, then UTF-16LE", "notes" + in_encoding(second, E::kUtf16Le, false), {}, 1, 16},
      {"notes, then UTF-16BE with its mark", "notes" + in_encoding(second, E::kUtf16Be, true), {}, 1, 16},
      {"UTF-8, notes, then UTF-32LE",
       first + "notes" + in_encoding(second, E::kUtf32Le, false),
       {"first.bin"},
       line_ends(first) + 1,
       32},
  };
  std::mt19937 random(41);
  for (const Case& c : cases) {
    const vimbro::DecodedText result = decoded(c.input, random, c.what, true);
    std::vector<std::string> names;
    for (const vimbro::Section& section : result.sections) names.push_back(section.name);
    EXPECT_EQ(names, c.sections) << c.what;
    // One fault for the text (not one for each of its lines), and no "no encoded section".
    ASSERT_EQ(result.faults.size(), 1u) << c.what << ": " << described(result);
    EXPECT_EQ(result.faults[0].problem, Problem::kOtherEncoding) << c.what << ": " << described(result);
    EXPECT_EQ(result.faults[0].line, c.line) << c.what;
    EXPECT_EQ(result.faults[0].detail, c.bits) << c.what;
  }
  vimbro::Fault fault;
  fault.problem = Problem::kOtherEncoding;
  fault.detail = 16;
  EXPECT_EQ(
      vimbro::describe(fault),
      "a text in UTF-16 where the input is read in another encoding: its sections are not read; decode that "
      "text on its own");
  EXPECT_EQ(vimbro::problem_name(Problem::kOtherEncoding), "otherEncoding");
}

TEST(TextEncoding, TheCInterfaceSaysTheEncodingInItsWordsAlone) {
  const std::string text = in_encoding(*vimbro::encode("c.bin", "abc"), TextEncoding::kUtf32Le, true);
  vimbro_error error = VIMBRO_OK;
  vimbro_decoder* decoder = vimbro_decoder_create(&error);
  ASSERT_NE(decoder, nullptr);
  ASSERT_EQ(vimbro_decoder_feed(decoder, text.data(), text.size()), 1);
  vimbro_decoder_finish(decoder);
  char out[64];
  vimbro_event event{};
  std::string words;
  vimbro_repairs repairs{};
  for (vimbro_event_kind kind;
       (kind = vimbro_decoder_next(decoder, out, sizeof out, &event)) != VIMBRO_EVENT_FINISHED;) {
    ASSERT_NE(kind, VIMBRO_EVENT_FAULT);
    if (kind != VIMBRO_EVENT_SECTION_END) continue;
    char buffer[128];
    const std::size_t length = vimbro_decoder_repairs(decoder, &repairs, buffer, sizeof buffer);
    words.assign(buffer, length);
  }
  vimbro_decoder_destroy(decoder);
  EXPECT_EQ(words, "read as UTF-32LE");
  EXPECT_EQ(repairs.frame_length + repairs.cut_width, 0u);
  EXPECT_EQ(repairs.byte_order_mark + repairs.space_stuffing + repairs.character_references, 0);
}

}  // namespace
