// The decoder's contract at its edges: what it does when it is used out of order, after a move,
// with no room, and on texts joined end to end, with the faults that say what went wrong.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "reference.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/names.h"

namespace {

using vimbro::EventKind;
using vimbro::Problem;

// What a text gives, event by event, with the name that name() shows at each event.
struct Seen {
  std::vector<std::string> names_at_start, names_at_end, bytes;
  std::vector<vimbro::Fault> faults;
};

// Drains with the loop the header shows; fails the test rather than spin.
void drain(vimbro::Decoder& decoder, Seen& seen, char* out, std::size_t capacity) {
  int events = 0;
  for (vimbro::Event e;
       (e = decoder.next(out, capacity)).kind != EventKind::kNeedInput && e.kind != EventKind::kFinished;) {
    ASSERT_LT(++events, 100000) << "the drain loop does not end";
    switch (e.kind) {
      case EventKind::kSectionStart:
        seen.names_at_start.emplace_back(decoder.name());
        seen.bytes.emplace_back();
        break;
      case EventKind::kBytes:
        ASSERT_FALSE(seen.bytes.empty());
        seen.bytes.back().append(out, e.size);
        break;
      case EventKind::kSectionEnd:
        seen.names_at_end.emplace_back(decoder.name());
        break;
      case EventKind::kFault:
        seen.faults.push_back(e.fault);
        break;
      default:
        break;
    }
  }
}

Seen decode_streaming(std::string_view text, std::size_t piece = 7) {
  vimbro::Decoder decoder;
  Seen seen;
  char out[vimbro::kDecodeBufferSize];
  for (std::size_t at = 0; at < text.size(); at += piece) {
    EXPECT_TRUE(decoder.feed(text.substr(at, piece)));
    drain(decoder, seen, out, sizeof out);
  }
  decoder.finish();
  drain(decoder, seen, out, sizeof out);
  // The loop ends after finish() too, and goes on ending.
  drain(decoder, seen, out, sizeof out);
  return seen;
}

std::string text_of(std::string_view name, std::string_view bytes) { return *vimbro::encode(name, bytes); }
std::string classic_text_of(std::string_view name, std::string_view bytes) {
  return *vimbro::encode(name, bytes, {false, 1, 1, false});
}

// Every line of text ended in line_end instead of CR LF (the end marker has none).
std::string with_line_ends(std::string text, std::string_view line_end) {
  std::string result;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find("\r\n", at);
    result.append(text, at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return result;
    result += line_end;
    at = end + 2;
  }
}

TEST(DecoderContract, TextsJoinedEndToEndDecodeAsAllTheirSections) {
  const std::string a = testkit::random_bytes(120, 1), b = testkit::random_bytes(52, 2), c = "tail";
  for (std::string_view line_end : {"\r\n", "\n", "\r"}) {
    const std::string joined = with_line_ends(text_of("a.bin", a), line_end) +
                               with_line_ends(text_of("b.bin", b), line_end) +
                               with_line_ends(text_of("c.bin", c), line_end);
    for (std::size_t piece : {1, 7, 4096}) {
      const Seen seen = decode_streaming(joined, piece);
      EXPECT_TRUE(seen.faults.empty()) << piece;
      EXPECT_EQ(seen.bytes, (std::vector<std::string>{a, b, c}));
      // The header read on the end marker's line does not rename the section that ends there.
      EXPECT_EQ(seen.names_at_end, (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
    }
    EXPECT_EQ(vimbro::decode(joined).sections.size(), 3u);
  }
}

TEST(DecoderContract, ADamagedTextBetweenTwoGoodOnesIsReportedAtItsPhysicalLine) {
  // Classic texts, joined end to end as cat joins them.
  std::string middle = classic_text_of("m.bin", testkit::random_bytes(200, 3));
  // The first text has 4 lines, and the middle's header shares the first one's end marker line:
  // its begin is line 5, its first body line 6.
  const std::size_t body = middle.find("+++ZQBegin+++\r\n") + 15;
  middle[body + 10] = '!';
  const std::string first = classic_text_of("f.bin", "first"), last = classic_text_of("l.bin", "last");
  const vimbro::DecodedText decoded = vimbro::decode(first + middle + last);
  ASSERT_EQ(decoded.sections.size(), 2u);
  EXPECT_EQ(decoded.sections[0].bytes, "first");
  EXPECT_EQ(decoded.sections[1].bytes, "last");
  EXPECT_EQ(decoded.sections[1].line, 10u);  // on the middle one's end marker line
  ASSERT_EQ(decoded.faults.size(), 1u);
  EXPECT_EQ(decoded.faults[0].problem, Problem::kBadCharacter);
  EXPECT_EQ(decoded.faults[0].line, 6u);
  EXPECT_EQ(decoded.faults[0].detail, 11u);
}

TEST(DecoderContract, FaultsSayWhatTheyAre) {
  const std::string full(68, 'H');
  struct Case {
    std::string text;
    Problem problem;
    std::size_t line;
    std::string words;
  };
  const Case cases[] = {
      {"", Problem::kNoSection, 0, "no encoded section found"},
      {"mail\n", Problem::kNoSection, 0, "no encoded section found"},
      {"+++ZQFile: a\r\n+++ZQBegin+++\r\n+++ZQEnd+++", Problem::kNoBody, 3,
       "end marker right after the begin line (even an empty file has an empty body line)"},
      {"+++ZQFile: a\r\n+++ZQBegin+++\r\n" + full + "\r\n+++ZQFile: b\r\n", Problem::kHeaderInSection, 4,
       "header line before the end marker of the section above it"},
      {"+++ZQFile: a\r\n+++ZQBegin+++\r\nHF9S\r\n", Problem::kCutShort, 3,
       "input ends before the end marker"},
      {"+++ZQFile: " + std::string(vimbro::kMaxNameLength + 1, 'n') + "\n", Problem::kNameTooLong, 1,
       "header name longer than 65525 bytes, which no encoder writes"},
      {"+++ZQFile: a\n+++ZQBegin+++\n" + std::string(70000, 'H') + "\n", Problem::kLineTooLong, 3,
       "line longer than 65536 bytes (blanks at its end not counted)"},
  };
  for (const Case& c : cases) {
    const vimbro::DecodedText decoded = vimbro::decode(c.text);
    ASSERT_FALSE(decoded.faults.empty()) << c.words;
    EXPECT_EQ(decoded.faults[0].problem, c.problem) << c.words;
    EXPECT_EQ(decoded.faults[0].line, c.line) << c.words;
    EXPECT_EQ(vimbro::describe(decoded.faults[0]), c.words);
  }
  // A header inside a body still starts the next section.
  const vimbro::DecodedText after =
      vimbro::decode("+++ZQFile: a\r\n+++ZQBegin+++\r\nHF9S\r\n" + text_of("b", "abc"));
  ASSERT_EQ(after.sections.size(), 1u);
  EXPECT_EQ(after.sections[0].name, "b");
}

TEST(DecoderContract, BlanksAtTheEndOfALineDoNotCountTowardItsLimit) {
  std::string text = text_of("blank.bin", testkit::random_bytes(100, 4));
  // 70,000 blanks after a body line, and after the header.
  text.insert(text.find("\r\n", text.find("+++ZQBegin+++") + 15), std::string(70000, ' '));
  text.insert(text.find("\r\n"), std::string(70000, '\t'));
  const Seen seen = decode_streaming(text, 4096);
  EXPECT_TRUE(seen.faults.empty());
  EXPECT_EQ(seen.bytes, std::vector<std::string>{testkit::random_bytes(100, 4)});
  EXPECT_EQ(seen.names_at_end, std::vector<std::string>{"blank.bin"});
  // The longest name any encoder writes comes back whole, also with blanks after it.
  const std::string longest(vimbro::kMaxNameLength, 'n');
  const Seen longest_seen = decode_streaming(text_of(longest, "x") + "   ", 1000);
  EXPECT_TRUE(longest_seen.faults.empty());
  EXPECT_EQ(longest_seen.names_at_start, std::vector<std::string>{longest});
}

TEST(DecoderContract, APieceIsNeverReplacedBeforeItIsRead) {
  const std::string a = text_of("a", "first text"), b = text_of("b", "second");
  vimbro::Decoder decoder;
  ASSERT_TRUE(decoder.feed(a));
  EXPECT_EQ(decoder.unread(), a.size());
  EXPECT_FALSE(decoder.feed(b)) << "a fed piece was replaced while unread";
  EXPECT_EQ(decoder.unread(), a.size());
  Seen seen;
  char out[64];
  drain(decoder, seen, out, sizeof out);
  EXPECT_EQ(decoder.unread(), 0u);
  ASSERT_TRUE(decoder.feed(b));
  drain(decoder, seen, out, sizeof out);
  decoder.finish();
  EXPECT_FALSE(decoder.feed("more text")) << "text after finish() would be dropped";
  drain(decoder, seen, out, sizeof out);
  EXPECT_TRUE(seen.faults.empty());
  EXPECT_EQ(seen.bytes, (std::vector<std::string>{"first text", "second"}));
  EXPECT_FALSE(decoder.feed("")) << "nothing may be fed after finish(), not even nothing";
}

// A temporary string would be destroyed before the decoder reads it; literals, views and named
// strings are fine, and a literal picks one overload.
template <typename T>
constexpr bool feedable = requires(vimbro::Decoder decoder, T text) {
  decoder.feed(std::forward<T>(text));
};
static_assert(!feedable<std::string&&>);
static_assert(!feedable<std::string>);
static_assert(feedable<const char*>);
static_assert(feedable<const char (&)[8]>);
static_assert(feedable<std::string&>);
static_assert(feedable<const std::string&>);
static_assert(feedable<std::string_view>);

TEST(DecoderContract, NoRoomIsAFaultThatStopsTheDecoder) {
  for (bool null_buffer : {false, true}) {
    vimbro::Decoder decoder;
    const std::string text = text_of("x", "abc");
    ASSERT_TRUE(decoder.feed(text));
    char out[8];
    const vimbro::Event event = decoder.next(null_buffer ? nullptr : out, 0);
    ASSERT_EQ(event.kind, EventKind::kFault);
    EXPECT_EQ(event.fault.problem, Problem::kNoBuffer);
    EXPECT_EQ(vimbro::describe(event.fault), "no room for decoded bytes: a buffer of 0 bytes");
    // Whatever comes next, every loop ends.
    EXPECT_EQ(decoder.next(out, sizeof out).kind, EventKind::kFinished);
    EXPECT_EQ(decoder.next(nullptr, 0).kind, EventKind::kFinished);
    EXPECT_FALSE(decoder.feed("more"));
  }
  vimbro::Decoder decoder;
  ASSERT_TRUE(decoder.feed("x"));
  EXPECT_EQ(decoder.next(nullptr, 51).fault.problem, Problem::kNoBuffer);
}

TEST(DecoderContract, AMovedFromDecoderIsEmptyAndResetMakesItNew) {
  vimbro::Decoder first;
  const std::string moved = text_of("moved", "abcdef"), renewed = text_of("new", "xyz"),
                    kept_text = text_of("kept", "k");
  ASSERT_TRUE(first.feed(moved));
  vimbro::Decoder second = std::move(first);
  Seen seen;
  char out[64];
  second.finish();
  drain(second, seen, out, sizeof out);
  EXPECT_EQ(seen.bytes, std::vector<std::string>{"abcdef"});

  // NOLINTNEXTLINE(bugprone-use-after-move): what a moved-from decoder does is the point here.
  vimbro::Decoder& empty = first;
  EXPECT_FALSE(empty.feed("text"));
  EXPECT_EQ(empty.unread(), 0u);
  EXPECT_EQ(empty.next(out, sizeof out).kind, EventKind::kFinished);
  EXPECT_EQ(empty.line(), 0u);
  EXPECT_EQ(empty.sections(), 0u);
  EXPECT_TRUE(empty.name().empty());
  empty.finish();
  empty.reset();
  Seen again;
  ASSERT_TRUE(empty.feed(renewed));
  empty.finish();
  drain(empty, again, out, sizeof out);
  EXPECT_EQ(again.bytes, std::vector<std::string>{"xyz"});
  // reset() of a decoder in the middle of a text forgets it.
  vimbro::Decoder half;
  ASSERT_TRUE(half.feed("+++ZQFile: gone\r\n+++ZQBegin+++\r\nHF9S"));
  drain(half, again, out, sizeof out);
  half.reset();
  EXPECT_EQ(half.line(), 0u);
  ASSERT_TRUE(half.feed(kept_text));
  half.finish();
  Seen kept;
  drain(half, kept, out, sizeof out);
  EXPECT_TRUE(kept.faults.empty());
  EXPECT_EQ(kept.names_at_end, std::vector<std::string>{"kept"});
}

TEST(DecoderContract, TrailingBlanksOfAHeaderNameDoNotComeBack) {
  const vimbro::DecodedText decoded = vimbro::decode(text_of("trail.bin  \t", "t"));
  ASSERT_EQ(decoded.sections.size(), 1u);
  EXPECT_EQ(decoded.sections[0].name, "trail.bin");
  EXPECT_EQ(vimbro::local_name(decoded.sections[0].name), "trail.bin");
}

TEST(Names, ControlsThatHideWhatANameIsAreRefused) {
  struct Case {
    std::string name;
    bool kept;
  };
  const Case cases[] = {
      {"invoice\xe2\x80\xae"
       "fdp.exe",
       false},  // U+202E: lists as invoiceexe.pdf
      {"a\xe2\x80\xaa"
       "b",
       false},  // U+202A
      {"a\xe2\x81\xa6"
       "b",
       false},                   // U+2066
      {"a\xe2\x81\xa9", false},  // U+2069
      {"\xe2\x80\x8f"
       "x",
       false},  // U+200F
      {"a\xd8\x9c"
       "b",
       false},  // U+061C
      {"a\xc2\x80"
       "b",
       false},               // U+0080
      {"a\xc2\x9f", false},  // U+009F
      {"a\xe2\x80\xa8"
       "b",
       false},  // U+2028, a line separator
      {"a\xe2\x80\xa9"
       "b",
       false},  // U+2029, a paragraph separator
      {"a\xe2\x80\x8b"
       "b",
       false},  // U+200B, a zero-width space: lists as "ab"
      {"a\xe2\x80\x8c"
       "b",
       false},  // U+200C
      {"a\xe2\x80\x8d"
       "b",
       false},  // U+200D
      {"a\xe2\x81\xa0"
       "b",
       false},  // U+2060, a word joiner
      {"\xef\xbb\xbf"
       "a.txt",
       false},                       // U+FEFF, at the start as a byte-order mark
      {"a.txt\xef\xbb\xbf", false},  // U+FEFF, at the end
      {"a\xe2\x80\x8a"
       "b",
       true},  // U+200A, a hair space, which shows
      {"a\xe2\x80\xa7"
       "b",
       true},  // U+2027, beside the separators
      {"a\xe2\x81\x9f"
       "b",
       true},  // U+205F, a space that shows
      {"a\xe2\x81\xa1"
       "b",
       true},  // U+2061, beside the word joiner
      {"a\xef\xbb\xbc"
       "b",
       true},                     // U+FEFC, an Arabic ligature, beside U+FEFF
      {"caf\xc3\xa9.txt", true},  // U+00E9
      {"a\xc2\xa0"
       "b",
       true},  // U+00A0, a no-break space
      {"\xe2\x80\x94"
       "dash",
       true},  // U+2014
      {"a\xe2\x81\xa5"
       "b",
       true},  // U+2065, beside the isolates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vimbro::local_name(c.name).has_value(), c.kept) << vimbro::printable(c.name);
    // Printed in a message, none of them reaches the terminal as itself.
    EXPECT_EQ(vimbro::printable(c.name).find_first_of("\x80\xc2\xe2\xd8\xef"), std::string::npos);
  }
}

}  // namespace
