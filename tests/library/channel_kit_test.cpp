// The test kit's channels (testkit/channels.h) against the real programs: each channel's text of
// one encoded text, byte for byte what the program it follows made of it (tests/fixtures/channels/,
// whose README says which program, version and command), what it says the decoder must undo, and
// a few answers of those programs to what that text does not show.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels.h"
#include "tempdir.h"

namespace {

using testkit::ByteOrder;
using testkit::ChannelText;

std::string fixture(std::string_view name) {
  return testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/" + std::string(name));
}

// The encoded text that every fixture was made from: text.bin in its envelope, under a name with
// diacritics and CJK ideographs.
const std::string& source() {
  static const std::string text = fixture("text.vim");
  return text;
}

// The text's lines, each ended by LF, as pandoc, Emacs and tmux write them.
std::string each_ended(const ChannelText& text) {
  std::string result;
  for (const std::string& line : text.lines) {
    result += line;
    result += '\n';
  }
  return result;
}

// The first line of text without its LF, and the last.
std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }
std::string last_line(std::string_view text) {
  const std::string_view without_end = text.substr(0, text.size() - 1);
  return std::string(without_end.substr(without_end.rfind('\n') + 1));
}

// The body of the mail that the fixture's Emacs reply quotes: a line, an empty one, and the text,
// with two empty lines before and after, as make.sh wrote it.
std::string emacs_original() {
  std::string original = "\r\n\r\nHere is the file:\r\n\r\n";
  original += source();
  original += "\r\n\r\n";
  return original;
}

struct Made {
  std::string fixture;
  std::function<std::optional<std::string>()> make;
};

TEST(ChannelKit, EveryChannelWritesWhatItsProgramWrote) {
  const Made made[] = {
      {"quoted_printable.eml", [] { return testkit::quoted_printable_mail(source()); }},
      {"reply_quoted_printable.eml", [] { return testkit::quoted_then_quoted_printable(source(), {"> "}); }},
      {"reply_flowed_quoted_printable.eml",
       [] {
         return testkit::quoted_then_quoted_printable(source(), {"> ", ">"});
       }},
      {"terminal_log.txt",
       [] {
         const std::string log = fixture("terminal_log.txt");
         return testkit::typescript(source(), first_line(log), last_line(log));
       }},
      {"emacs_reply.txt",
       [] {
         ChannelText text = testkit::channel_text(emacs_original());
         testkit::emacs_quote(text);
         return "To: anna@example.org\nSubject: Re: the file\n--text follows this line--\n"
                "Anna <anna@example.org> writes:\n\n" +
                each_ended(text);
       }},
      {"pandoc.html",
       [] {
         ChannelText text = testkit::channel_text(source());
         testkit::pandoc_code_block(text);
         return "<p>The file:</p>\n" + each_ended(text);
       }},
      {"utf16.txt", [] { return testkit::utf16(source(), ByteOrder::kLittleEndian, true); }},
      {"utf16be.txt", [] { return testkit::utf16(source(), ByteOrder::kBigEndian, false); }},
      {"utf32.txt", [] { return testkit::utf32(source(), ByteOrder::kLittleEndian, true); }},
      {"utf32be.txt", [] { return testkit::utf32(source(), ByteOrder::kBigEndian, false); }},
      {"tmux_21.txt",
       [] {
         ChannelText text = testkit::channel_text(source());
         EXPECT_TRUE(testkit::cut_columns(text, 21));
         return each_ended(text);
       }},
      {"tmux_20.txt",
       [] {
         ChannelText text = testkit::channel_text(source());
         EXPECT_TRUE(testkit::cut_columns(text, 20));
         return each_ended(text);
       }},
  };
  for (const Made& m : made) {
    const std::optional<std::string> text = m.make();
    ASSERT_TRUE(text.has_value()) << m.fixture;
    EXPECT_EQ(*text, fixture(m.fixture)) << m.fixture;
  }
  // The log's first and last lines, which the comparison takes from it, are script's.
  const std::string log = fixture("terminal_log.txt");
  EXPECT_TRUE(first_line(log).starts_with("Script started on ")) << first_line(log);
  EXPECT_TRUE(last_line(log).starts_with("Script done on ")) << last_line(log);
}

// What each channel says the decoder must undo, for the text in its envelope and for the classic
// text (whose first and last lines are the section's own).
TEST(ChannelKit, EachChannelSaysWhatTheDecoderMustUndo) {
  std::string classic = source();
  classic.erase(0, classic.find("+++ZQFile:"));
  classic.erase(classic.find("+++ZQEnd+++") + 11);
  struct Case {
    std::string what;
    std::function<void(ChannelText&)> apply;
    std::string frame;
    std::size_t cut_width;
    bool cited, referenced, tagged_in_envelope, tagged_classic;
  };
  const Case cases[] = {
      {"Emacs's quote", [](ChannelText& t) { testkit::emacs_quote(t); }, "> ", 0, true, false, false, false},
      // Quoted before: every line begins with ">", and ">" alone joins the frame.
      {"quoted, then Emacs's quote",
       [](ChannelText& t) {
         testkit::quote(t, "> ");
         testkit::emacs_quote(t);
       },
       ">> ", 0, false, false, false, false},
      {"pandoc's code block", [](ChannelText& t) { testkit::pandoc_code_block(t); }, "", 0, false, true, true,
       true},
      {"<PRE> on the first and last lines", [](ChannelText& t) { testkit::tag(t, "<PRE>", "</PRE>"); }, "", 0,
       false, false, true, true},
      {"a pane of 20 columns", [](ChannelText& t) { EXPECT_TRUE(testkit::cut_columns(t, 20)); }, "", 20,
       false, false, false, false},
      // A body line of 68 columns fills a pane of 68 and goes on in no next row.
      {"a pane of 68 columns", [](ChannelText& t) { EXPECT_TRUE(testkit::cut_columns(t, 68)); }, "", 0, false,
       false, false, false},
  };
  for (const Case& c : cases) {
    for (const bool envelope : {true, false}) {
      const std::string where = c.what + (envelope ? ", in the envelope" : ", classic");
      ChannelText text = testkit::channel_text(envelope ? source() : classic);
      c.apply(text);
      EXPECT_EQ(text.frame, c.frame) << where;
      EXPECT_EQ(text.cut_width, c.cut_width) << where;
      EXPECT_EQ(text.cited, c.cited) << where;
      EXPECT_EQ(text.referenced, c.referenced) << where;
      EXPECT_EQ(text.tagged, envelope ? c.tagged_in_envelope : c.tagged_classic) << where;
    }
  }
}

TEST(ChannelKit, APaneNarrowerThanAWideCharacterIsRefused) {
  for (const std::size_t width : {std::size_t{0}, std::size_t{1}}) {
    ChannelText text = testkit::channel_text(source());
    const std::vector<std::string> lines = text.lines;
    EXPECT_FALSE(testkit::cut_columns(text, width)) << width;
    EXPECT_EQ(text.lines, lines) << width;
  }
}

// What the programs made of what the fixture's text does not hold: a line that ends in a blank
// or a tab in quoted-printable (Python 3.11's email.quoprimime.body_encode), a CR alone in a
// terminal (script), a code point beyond U+FFFF in UTF-16 (iconv; with a mark, big-endian).
TEST(ChannelKit, WhatTheProgramsMadeOfRarerInput) {
  const auto x = [](std::size_t n) { return std::string(n, 'x'); };
  const std::pair<std::string, std::string> printable[] = {
      {"a \r\n", "a=20\n"},
      {x(73) + "\t", x(73) + "=09"},
      {x(74) + " ", x(74) + " =\n"},
      {x(75) + " ", x(75) + "=\n=20"},
      {x(76) + " \n", x(75) + "=\nx=20\n"},
      {"\xFF=\r", "=FF=3D\n"},
  };
  for (const auto& [text, written] : printable) EXPECT_EQ(testkit::quoted_printable(text), written) << text;
  EXPECT_EQ(testkit::terminal_output("ab\rc\n\nd"), "ab\rc\r\n\r\nd");
  EXPECT_EQ(testkit::utf16("a\xF0\x9F\x98\x80", ByteOrder::kLittleEndian, false),
            std::string("a\0\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(testkit::utf16("\xF0\x9F\x98\x80", ByteOrder::kBigEndian, true),
            std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

// Bytes that are no UTF-8, which iconv refuses: a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate, a value beyond U+10FFFF.
TEST(ChannelKit, TextThatIsNoUtf8IsRefused) {
  for (const std::string_view bad :
       {"a\xFF", "\x80", "\xE5\xA0", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_EQ(testkit::utf16(bad, ByteOrder::kLittleEndian, true), std::nullopt);
    EXPECT_EQ(testkit::utf32(bad, ByteOrder::kBigEndian, false), std::nullopt);
  }
  EXPECT_EQ(testkit::utf32("\xF4\x8F\xBF\xBF", ByteOrder::kBigEndian, false),
            std::string("\0\x10\xFF\xFF", 4));
}

}  // namespace
