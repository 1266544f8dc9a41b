// Channels that change a text as a whole rather than line by line: a mail saved raw with its
// quoted-printable transfer encoding, a terminal's log, a text re-wrapped as a paragraph; and the
// texts that the real programs made (tests/fixtures/channels/), each decoded to the file it holds.
// Every text is decoded at once and streamed in random pieces into random buffers, to the same
// report.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "channels.h"
#include "decoder_text.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/receiver.h"
#include "vimbro/store.h"

namespace {

using vimbro::EventKind;
using vimbro::Problem;

// The streaming decoder in random pieces and a random buffer, as decode() reports.
vimbro::DecodedText streamed(std::string_view text, std::mt19937& random) {
  vimbro::Decoder decoder;
  vimbro::DecodedText result;
  std::vector<char> out(1 + random() % 160);
  std::string bytes;
  std::size_t header_line = 0;
  auto drain = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      if (event.kind == EventKind::kNeedInput || event.kind == EventKind::kFinished) return;
      if (event.kind == EventKind::kSectionStart) {
        bytes.clear();
        header_line = event.line;
      } else if (event.kind == EventKind::kBytes) {
        bytes.append(out.data(), event.size);
      } else if (event.kind == EventKind::kSectionEnd) {
        result.sections.push_back(
            {std::string(decoder.name()), bytes, header_line, decoder.repairs(), event.check, {}, {}});
      } else {
        result.faults.push_back(event.fault);
      }
    }
  };
  const std::size_t longest = 1 + random() % 120;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t piece = std::min<std::size_t>(1 + random() % longest, text.size() - at);
    EXPECT_TRUE(decoder.feed(text.substr(at, piece)));
    drain();
    at += piece;
  }
  decoder.finish();
  drain();
  return result;
}

std::string described(const vimbro::DecodedText& text) {
  std::string words;
  for (const vimbro::Fault& fault : text.faults)
    words += std::to_string(fault.line) + ": " + vimbro::describe(fault) + "; ";
  return words;
}

// The decoder alone at once and in pieces: the same sections (copies among them) and faults.
vimbro::DecodedText decoded(const std::string& text, std::mt19937& random) {
  const vimbro::DecodedText whole = testkit::decoder_text(text);
  const vimbro::DecodedText pieces = streamed(text, random);
  EXPECT_EQ(pieces.sections.size(), whole.sections.size());
  for (std::size_t i = 0; i < std::min(pieces.sections.size(), whole.sections.size()); ++i) {
    EXPECT_EQ(pieces.sections[i].bytes, whole.sections[i].bytes);
    EXPECT_EQ(vimbro::describe(pieces.sections[i].repairs), vimbro::describe(whole.sections[i].repairs));
  }
  EXPECT_EQ(described(pieces), described(whole));
  return whole;
}

// (Strings are built piece by piece: g++ 12 warns wrongly of an overlap in "a" + b in Release.)
std::string name_for(std::size_t n) {
  std::string name = "f";
  name += std::to_string(n);
  return name;
}

std::string encoded(std::size_t n, bool check) {
  vimbro::EncodeOptions options;
  options.check = check;
  return *vimbro::encode(name_for(n), testkit::random_bytes(n, static_cast<unsigned>(n) + 7), options);
}

// The body lines of an encoded text, between its begin line and its end marker.
std::vector<std::string> body_lines(const std::string& text) {
  const testkit::ChannelText lines = testkit::channel_text(text);
  return {lines.lines.begin() + static_cast<std::ptrdiff_t>(lines.header_line + 2),
          lines.lines.begin() + static_cast<std::ptrdiff_t>(lines.end_line)};
}

bool holds_equals(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.find('=') != std::string::npos) return true;
  return false;
}

// Sizes of one body line (where only the check can tell two readings apart), a few, and many.
std::vector<std::size_t> sizes() {
  std::vector<std::size_t> result;
  for (std::size_t n = 0; n <= 160; ++n) result.push_back(n);
  for (std::size_t n = 161; n <= 4000; n += 97) result.push_back(n);
  return result;
}

TEST(QuotedPrintableMail, TheTextInItsEnvelopeComesBackExactAndSaysWhatWasUndone) {
  std::mt19937 random(5);
  for (const std::size_t n : sizes()) {
    const std::string text = encoded(n, true);
    const vimbro::DecodedText result = decoded(testkit::quoted_printable_mail(text), random);
    ASSERT_TRUE(result.faults.empty()) << n << ": " << described(result);
    ASSERT_EQ(result.sections.size(), 1u) << n;
    EXPECT_EQ(result.sections[0].bytes, testkit::random_bytes(n, static_cast<unsigned>(n) + 7)) << n;
    EXPECT_EQ(result.sections[0].check, vimbro::SectionCheck::kChecked) << n;
    // A body without "=" is the same in quoted-printable: nothing was undone in it.
    EXPECT_EQ(result.sections[0].repairs.quoted_printable, holds_equals(body_lines(text))) << n;
  }
}

// A classic text has no check: a last line that reads both ways is refused, never guessed; any
// other comes back exact.
TEST(QuotedPrintableMail, AClassicTextComesBackExactOrIsRefusedAtTheLineThatReadsTwoWays) {
  std::mt19937 random(6);
  std::size_t exact = 0, refused = 0;
  for (const std::size_t n : sizes()) {
    const std::string text = encoded(n, false);
    const std::string mail = testkit::quoted_printable_mail(text);
    const vimbro::DecodedText result = decoded(mail, random);
    if (!result.sections.empty()) {
      ASSERT_TRUE(result.faults.empty()) << n << ": " << described(result);
      EXPECT_EQ(result.sections[0].bytes, testkit::random_bytes(n, static_cast<unsigned>(n) + 7)) << n;
      ++exact;
      continue;
    }
    ASSERT_EQ(result.faults.size(), 1u) << n << ": " << described(result);
    EXPECT_EQ(result.faults[0].problem, Problem::kAmbiguousQuotedPrintable) << n << ": " << described(result);
    // The line before the end marker, which holds "=3D".
    const testkit::ChannelText lines = testkit::channel_text(mail);
    ASSERT_GE(result.faults[0].line, 2u);
    EXPECT_NE(lines.lines[result.faults[0].line - 1].find("=3D"), std::string::npos) << n;
    EXPECT_TRUE(lines.lines[result.faults[0].line].starts_with("+++ZQEnd+++")) << n;
    ++refused;
  }
  // Both happen among these sizes; the larger texts show quoted-printable in a full line.
  EXPECT_GT(refused, 0u);
  EXPECT_GT(exact, refused);
}

// One text whose lines hold "=" everywhere, damaged in the ways a mail is not written.
TEST(QuotedPrintableMail, DamageIsStillCaughtAtItsLine) {
  std::string bytes;
  // Every other group of three bytes is four digits "=" (six bits of 13 each).
  constexpr std::string_view kEquals = "\x34\xD3\x4D";
  for (std::size_t i = 0; i < 400; ++i)
    bytes += (i / 3) % 2 == 0 ? kEquals[i % 3] : static_cast<char>('A' + i % 26);
  const std::string mail = testkit::quoted_printable(*vimbro::encode("eq.bin", bytes));
  ASSERT_NE(mail.find("=3D"), std::string::npos);
  std::mt19937 random(7);
  // The first escape of the body, and the first soft line break.
  const std::size_t body = mail.find("+++ZQBegin+++") + 14;
  const std::size_t escape = mail.find("=3D", body);
  const std::size_t soft = mail.find("=\n", body);
  ASSERT_NE(soft, std::string::npos);
  const auto line_of = [&mail](std::size_t at) {
    return static_cast<std::size_t>(
               std::count(mail.begin(), mail.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
           1;
  };
  struct Case {
    std::string what;
    std::string text;
    std::size_t line;  // where the fault is told; 0: any line, the check tells it
  };
  std::string other_escape = mail;
  other_escape.replace(escape, 3, "=3E");
  std::string changed = mail;
  changed[escape + 3] = changed[escape + 3] == 'A' ? 'B' : 'A';
  std::string unbroken = mail;
  unbroken.erase(soft, 1);  // the soft break's "=" lost, its line end kept
  const Case cases[] = {
      {"an escape that quoted-printable does not write here", other_escape, line_of(escape)},
      {"a digit changed", changed, 0},
      {"a soft line break's \"=\" lost", unbroken, 0},
  };
  for (const Case& c : cases) {
    const vimbro::DecodedText result = decoded(c.text, random);
    EXPECT_TRUE(result.sections.empty()) << c.what;
    ASSERT_EQ(result.faults.size(), 1u) << c.what << ": " << described(result);
    if (c.line != 0) {
      EXPECT_EQ(result.faults[0].problem, Problem::kBadQuotedPrintable)
          << c.what << ": " << described(result);
      EXPECT_EQ(result.faults[0].line, c.line) << c.what;
    }
  }
}

// A soft line break before the end marker, after a first body line short enough to be the last
// one (or the first piece of a cut): the broken line's rest was lost, and the section with it.
TEST(QuotedPrintableMail, ASoftLineBreakBeforeTheEndMarkerIsDamage) {
  const std::string first(36, 'K');
  std::string broken = "=3D=3D=3D";
  broken.append(66, 'A');
  broken += '=';
  for (const std::string_view end : {"\n", "\r\n"}) {
    std::string text = "+++ZQFile: q.bin";
    for (const std::string& line :
         {std::string("+++ZQBegin+++"), first, broken, std::string("+++ZQEnd+++")}) {
      text += end;
      text += line;
    }
    const vimbro::DecodedText result = vimbro::decode(text);
    EXPECT_TRUE(result.sections.empty()) << described(result);
    ASSERT_EQ(result.faults.size(), 1u) << described(result);
    EXPECT_EQ(result.faults[0].problem, Problem::kBadQuotedPrintable);
    EXPECT_EQ(result.faults[0].line, 4u);
  }
}

// Blanks that a channel left at the ends of body lines, which quoted-printable writes as "=20"
// and "=09": blanks still, which the decoder ignores; never digits.
TEST(QuotedPrintableMail, TrailingBlanksWrittenAsEscapesAreBlanks) {
  std::mt19937 random(12);
  for (const bool check : {true, false}) {
    for (const std::size_t n : {1, 40, 51, 52, 300}) {
      testkit::ChannelText lines = testkit::channel_text(encoded(n, check));
      for (std::size_t i = 0; i < lines.lines.size(); ++i)
        if (lines.body(i)) lines.lines[i] += i % 2 == 0 ? " " : "\t";
      const std::string mail = testkit::quoted_printable_mail(testkit::joined(lines, "\n"));
      ASSERT_TRUE(mail.find("=20\n") != std::string::npos || mail.find("=09\n") != std::string::npos);
      const vimbro::DecodedText result = decoded(mail, random);
      const std::string where = std::to_string(n) + (check ? "" : ", classic");
      if (check || !result.sections.empty()) {
        ASSERT_EQ(result.sections.size(), 1u) << where << ": " << described(result);
        EXPECT_EQ(result.sections[0].bytes, testkit::random_bytes(n, static_cast<unsigned>(n) + 7)) << where;
      } else {
        ASSERT_EQ(result.faults.size(), 1u) << where;
        EXPECT_EQ(result.faults[0].problem, Problem::kAmbiguousQuotedPrintable) << where;
      }
    }
  }
}

TEST(TerminalLog, LinesEndedByCrCrLfAreOneLineEachAndSaySo) {
  std::mt19937 random(8);
  for (const bool check : {true, false}) {
    for (const std::size_t n : {0, 1, 50, 51, 52, 700, 4096}) {
      const std::string log =
          testkit::typescript(encoded(n, check), "Script started on 2027-01-01 12:00:00+00:00",
                              "Script done on 2027-01-01 12:00:01+00:00");
      const vimbro::DecodedText result = decoded(log, random);
      ASSERT_TRUE(result.faults.empty()) << n << ": " << described(result);
      ASSERT_EQ(result.sections.size(), 1u) << n;
      EXPECT_EQ(result.sections[0].bytes, testkit::random_bytes(n, static_cast<unsigned>(n) + 7)) << n;
      EXPECT_EQ(vimbro::describe(result.sections[0].repairs), "line ends of a terminal log") << n;
      // The line numbers are the log's lines: the header is its second (after the prelude) or first.
      EXPECT_EQ(result.sections[0].line, check ? 3u : 2u) << n;
      // Streamed in pieces that end anywhere, a CR CR LF split among them too.
      for (int trial = 0; trial < 20; ++trial) {
        const vimbro::DecodedText pieces = streamed(log, random);
        ASSERT_EQ(pieces.sections.size(), 1u) << n;
        EXPECT_EQ(vimbro::describe(pieces.sections[0].repairs), "line ends of a terminal log") << n;
      }
    }
  }
}

// What fmt and an editor's fill do: the words of every paragraph joined by blanks, broken again
// before width.
std::string rewrapped(const std::string& text, std::size_t width) {
  std::string result, line;
  const testkit::ChannelText lines = testkit::channel_text(text);
  for (const std::string& original : lines.lines) {
    for (std::size_t at = 0; at < original.size();) {
      const std::size_t end = std::min(original.find(' ', at), original.size());
      const std::string word = original.substr(at, end - at);
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        result += line;
        result += '\n';
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      at = end + 1;
    }
  }
  result += line;
  result += '\n';
  return result;
}

TEST(Rewrapped, ATextJoinedIntoParagraphsIsOneFaultThatSaysSo) {
  std::mt19937 random(9);
  for (const bool check : {true, false}) {
    for (const std::size_t n : {1, 12, 300, 3000}) {
      for (const std::size_t width : {40, 60, 75, 100, 200}) {
        const std::string where =
            std::to_string(n) + " bytes at " + std::to_string(width) + (check ? "" : ", classic");
        const vimbro::DecodedText result = decoded(rewrapped(encoded(n, check), width), random);
        EXPECT_TRUE(result.sections.empty()) << where;
        ASSERT_EQ(result.faults.size(), 1u) << where << ": " << described(result);
        EXPECT_EQ(result.faults[0].problem, Problem::kRewrapped) << where << ": " << described(result);
        EXPECT_EQ(result.faults[0].line, 1u) << where;
      }
    }
  }
  // The header line holding the begin line and body text, as the classic text re-wrapped shows.
  const vimbro::DecodedText classic = vimbro::decode(rewrapped(encoded(12, false), 75));
  ASSERT_EQ(classic.faults.size(), 1u);
  EXPECT_EQ(vimbro::describe(classic.faults[0]),
            "the header line holds the begin line and body text: the text was re-wrapped");
  // A text that stands whole after the re-wrapped one decodes.
  const vimbro::DecodedText both = vimbro::decode(rewrapped(encoded(300, true), 75) + encoded(5, true));
  ASSERT_EQ(both.faults.size(), 1u) << described(both);
  ASSERT_EQ(both.sections.size(), 1u);
  EXPECT_EQ(both.sections[0].name, name_for(5));
}

// A raw mail's header name in quoted-printable: its letters beyond ASCII are "=XX"; in the envelope
// the name undone is the one the trailer checks.
TEST(ChannelFixtures, AQuotedPrintableNameIsUndoneAndChecked) {
  const vimbro::DecodedText result =
      vimbro::decode(testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/quoted_printable.eml"));
  ASSERT_TRUE(result.faults.empty()) << described(result);
  ASSERT_EQ(result.sections.size(), 1u);
  EXPECT_EQ(result.sections[0].name,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8 M\xC3\xA4rz.dat");
  EXPECT_EQ(result.sections[0].bytes, testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/text.bin"));
  EXPECT_EQ(result.sections[0].check, vimbro::SectionCheck::kChecked);
  EXPECT_EQ(vimbro::describe(result.sections[0].repairs),
            "quoted-printable undone, the name's quoted-printable undone");
  // An ASCII name comes through it, and the body is undone.
  std::mt19937 random(11);
  const std::string bytes = testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/text.bin");
  const vimbro::DecodedText plain =
      decoded(testkit::quoted_printable_mail(*vimbro::encode("text.bin", bytes)), random);
  ASSERT_EQ(plain.sections.size(), 1u) << described(plain);
  EXPECT_EQ(plain.sections[0].bytes, bytes);
  EXPECT_EQ(vimbro::describe(plain.sections[0].repairs), "quoted-printable undone");
}

// The texts that the real programs made of tests/fixtures/channels/text.vim.
TEST(ChannelFixtures, EachDecodesToTheFileAndSaysWhatWasUndone) {
  const std::string folder = VIMBRO_CHANNEL_FIXTURES;
  const std::string bytes = testkit::read_file(folder + "/text.bin");
  struct Case {
    std::string file;
    std::string repairs;
  };
  const Case cases[] = {
      {"text.vim", ""},
      {"terminal_log.txt", "line ends of a terminal log"},
      {"emacs_reply.txt", "quoted with \"> \", \">\" alone before \">\""},
      {"pandoc.html", "character references undone, inside HTML tags"},
      {"reply_quoted_printable.eml",
       "quoted with \"> \", quoted-printable undone, soft line breaks after the frame, the name's "
       "quoted-printable undone"},
      {"base64_attachment.mbox", "a mail's base64 part decoded"},
      {"reply_flowed_quoted_printable.eml",
       "quoted with \">> \", quoted-printable undone, soft line breaks after the frame, the name's "
       "quoted-printable undone"},
  };
  std::mt19937 random(10);
  for (const Case& c : cases) {
    const vimbro::DecodedText result = decoded(testkit::read_file(folder + "/" + c.file), random);
    ASSERT_TRUE(result.faults.empty()) << c.file << ": " << described(result);
    ASSERT_EQ(result.sections.size(), 1u) << c.file;
    EXPECT_EQ(result.sections[0].name, "Grüße 報告書 März.dat") << c.file;
    EXPECT_EQ(result.sections[0].bytes, bytes) << c.file;
    EXPECT_EQ(result.sections[0].check, vimbro::SectionCheck::kChecked) << c.file;
    EXPECT_EQ(vimbro::describe(result.sections[0].repairs), c.repairs) << c.file;
  }
}

// What a receiver takes from text whole: the bytes of each section it ends with and of each file
// it rebuilds, and its faults' problems.
struct ReceivedText {
  std::vector<std::string> files;
  std::vector<std::string> rebuilt;
  std::vector<vimbro::Problem> faults;
};

ReceivedText received(const std::string& text) {
  vimbro::MemoryStore memory;
  vimbro::Receiver receiver(memory.store());
  ReceivedText result;
  std::vector<char> out(64 * vimbro::kLineBytes);
  std::string bytes;
  EXPECT_TRUE(receiver.feed(text));
  for (bool finished = false;;) {
    const vimbro::Received event = receiver.next(out.data(), out.size());
    if (event.kind == vimbro::ReceivedKind::kNeedInput && !finished) {
      receiver.finish();
      finished = true;
    } else if (event.kind == vimbro::ReceivedKind::kFinished ||
               event.kind == vimbro::ReceivedKind::kNeedInput) {
      break;
    } else if (event.kind == vimbro::ReceivedKind::kSectionStart) {
      bytes.clear();
    } else if (event.kind == vimbro::ReceivedKind::kBytes) {
      bytes.append(out.data(), event.size);
    } else if (event.kind == vimbro::ReceivedKind::kSectionEnd) {
      result.files.push_back(bytes);
    } else if (event.kind == vimbro::ReceivedKind::kFault) {
      result.faults.push_back(event.fault.problem);
    } else if (event.kind == vimbro::ReceivedKind::kFile) {
      const vimbro::ReceivedFile& file = receiver.file();
      std::string whole(file.size, '\0');
      if (file.whole && receiver.read_file(0, whole.data(), whole.size())) result.rebuilt.push_back(whole);
    }
  }
  return result;
}

// text with the character at column of the line that holds marker (counted from 1) replaced by
// one of the alphabet that differs from it: damage that only a check or repair data finds.
std::string damaged(std::string text, std::string_view marker, std::size_t lines_after, std::size_t column) {
  std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  for (std::size_t i = 0; i < lines_after; ++i) at = text.find('\n', at) + 1;
  char& c = text[at + column - 1];
  c = c == '5' ? '6' : '5';
  return text;
}

// The texts that printers and git made of tests/fixtures/channels/print.vim and text.vim
// (make.sh): each decodes to its file and says what was undone; with one digit of a body line
// changed, the decoder refuses it, and the receiver rebuilds it from the repair data where the
// text has some.
TEST(ChannelFixtures, PrintedAndPatchedTextsDecodeAndTheirDamageIsRefusedOrRebuilt) {
  const std::string folder = VIMBRO_CHANNEL_FIXTURES;
  struct Case {
    std::string file;
    std::string original;
    std::string repairs;
    bool repair_data;
  };
  const Case cases[] = {
      {"enscript_layout.txt", "print.bin",
       R"(printed glyphs of "`", "~" and "^" mapped back, page breaks passed over)", true},
      {"enscript_plain.txt", "print.bin",
       R"(printed glyphs of "`", "~" and "^" mapped back, page breaks passed over)", true},
      {"groff.txt", "print.bin", R"(printed glyphs of "`", "~" and "^" mapped back)", true},
      {"format_patch.patch", "text.bin", R"(lines of a patch ("+" before each))", false},
      // Written by flowed.py to what RFC 3676 says a writer and a reader do (make.sh).
      {"flowed_delsp.txt", "print.bin", "soft line breaks of format=flowed joined", true},
      {"flowed_plain.txt", "print.bin", "space-stuffed", true},
      {"flowed_reply.txt", "print.bin", R"(quoted with ">", soft line breaks of format=flowed joined)", true},
      {"flowed_shown.txt", "print.bin", R"(quoted with "> ", "> " of a flowed reader before ">" undone)",
       true},
  };
  std::mt19937 random(12);
  for (const Case& c : cases) {
    const std::string text = testkit::read_file(folder + "/" + c.file);
    const std::string bytes = testkit::read_file(folder + "/" + c.original);
    const vimbro::DecodedText result = decoded(text, random);
    ASSERT_TRUE(result.faults.empty()) << c.file << ": " << described(result);
    ASSERT_EQ(result.sections.size(), 1u) << c.file;
    EXPECT_EQ(result.sections[0].bytes, bytes) << c.file;
    EXPECT_EQ(result.sections[0].check, vimbro::SectionCheck::kChecked) << c.file;
    EXPECT_EQ(vimbro::describe(result.sections[0].repairs), c.repairs) << c.file;
    // A digit changed on a page after the first: past the page break of the printed texts.
    const std::string broken = damaged(text, "ZQBegin", c.repair_data ? 80 : 2, 20);
    const vimbro::DecodedText refused = decoded(broken, random);
    EXPECT_TRUE(refused.sections.empty()) << c.file;
    EXPECT_FALSE(refused.faults.empty()) << c.file;
    const ReceivedText taken = received(broken);
    EXPECT_TRUE(taken.files.empty()) << c.file;
    if (c.repair_data) {
      ASSERT_EQ(taken.rebuilt.size(), 1u) << c.file;
      EXPECT_EQ(taken.rebuilt[0], bytes) << c.file;
    } else {
      EXPECT_TRUE(taken.rebuilt.empty()) << c.file;
      EXPECT_FALSE(taken.faults.empty()) << c.file;
    }
  }
}

// Every line of text behind frame.
std::string framed(const std::string& text, std::string_view frame) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out += frame;
    out.append(text, at, end - at + 1);
    at = end + 1;
  }
  return out;
}

// A patch's "+" comes off only where every line of the section carries it.
TEST(ChannelFixtures, APatchMarkMissingOnOneLineIsRefused) {
  const std::string bytes = testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/print.bin");
  const std::string patch = framed(*vimbro::encode("print.bin", bytes), "+");
  std::mt19937 random(13);
  const vimbro::DecodedText whole = decoded(patch, random);
  ASSERT_EQ(whole.sections.size(), 1u) << described(whole);
  EXPECT_EQ(whole.sections[0].bytes, bytes);
  // Quoted in a reply, the patch's frame is "> +".
  const vimbro::DecodedText reply = decoded(framed(patch, "> "), random);
  ASSERT_EQ(reply.sections.size(), 1u) << described(reply);
  EXPECT_EQ(reply.sections[0].bytes, bytes);
  EXPECT_EQ(vimbro::describe(reply.sections[0].repairs),
            R"(lines of a patch ("+" before each), quoted with "> ")");
  // One body line of context (a blank where the "+" stood) among the added ones.
  const std::size_t line = patch.find("+++ZQBegin") + 20;
  std::string mixed = patch;
  mixed[mixed.find("\n+", line) + 1] = ' ';
  const vimbro::DecodedText refused = decoded(mixed, random);
  EXPECT_TRUE(refused.sections.empty());
  ASSERT_FALSE(refused.faults.empty());
  EXPECT_EQ(refused.faults[0].problem, Problem::kNoFrame) << described(refused);
}

// text as mutt's built-in pager shows it at width columns with `markers` set, copied from the
// screen: a line longer than the width wrapped, each row it wrapped onto beginning with "+".
std::string as_marked_rows(const std::string& text, std::size_t width) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.pop_back();
    at = end + 1;
    out += line.substr(0, width) + "\n";
    for (std::size_t from = width; from < line.size(); from += width - 1)
      out += "+" + line.substr(from, width - 1) + "\n";
  }
  return out;
}

// The rows of a pager that marks wrapped rows with "+" are joined back, in the envelope (whose
// trailer wraps even at 80 columns) and in the classic text; a digit changed is refused, and
// rebuilt from the repair data; a row that lost its marker is refused.
TEST(ScreenRows, APagersMarkedRowsAreJoinedAndTheirDamageRefusedOrRebuilt) {
  const std::string bytes = testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/print.bin");
  const std::string with_repair_data =
      testkit::read_file(std::string(VIMBRO_CHANNEL_FIXTURES) + "/print.vim");
  std::mt19937 random(14);
  for (const std::size_t width : {80, 67, 40, 25}) {
    for (const bool check : {true, false}) {
      vimbro::EncodeOptions options;
      options.check = check;
      const std::string text = as_marked_rows(*vimbro::encode("print.bin", bytes, options), width);
      const vimbro::DecodedText result = decoded(text, random);
      ASSERT_EQ(result.sections.size(), 1u) << width << ": " << described(result);
      EXPECT_TRUE(result.faults.empty()) << width << ": " << described(result);
      EXPECT_EQ(result.sections[0].bytes, bytes) << width;
      EXPECT_EQ(vimbro::describe(result.sections[0].repairs),
                width >= 68 && !check ? "" : R"(rows a pager wrapped and marked "+" joined)")
          << width;
    }
    const std::string rows = as_marked_rows(with_repair_data, width);
    const std::string broken = damaged(rows, "ZQBegin", 30, 3);
    EXPECT_TRUE(decoded(broken, random).sections.empty()) << width;
    const ReceivedText taken = received(broken);
    EXPECT_TRUE(taken.files.empty()) << width;
    ASSERT_EQ(taken.rebuilt.size(), 1u) << width;
    EXPECT_EQ(taken.rebuilt[0], bytes) << width;
    if (width >= 68) continue;
    // A marker lost: the row stands as a line of its own.
    std::string unmarked = rows;
    unmarked.erase(unmarked.find("\n+", unmarked.find("ZQBegin") + 200) + 1, 1);
    const vimbro::DecodedText refused = decoded(unmarked, random);
    EXPECT_TRUE(refused.sections.empty()) << width;
    EXPECT_FALSE(refused.faults.empty()) << width;
  }
}

// text on pages of page_lines lines as pdftotext reads enscript's pages back: with -layout, a
// running header on each page's first line, behind a form feed after the first page; without it
// (enscript -B), an empty line and a form feed before each page's first line.
std::string on_pages(const std::string& text, std::size_t page_lines, bool layout) {
  std::string out = layout ? "f.vim       Tue Jan 05 04:51:44 2027        1\n" : "";
  std::size_t lines = 0;
  std::size_t page = 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (lines == page_lines) {
      lines = 0;
      ++page;
      out += layout ? "\ff.vim       Tue Jan 05 04:51:44 2027        " + std::to_string(page) + "\n" : "\n\f";
    }
    out.append(text, at, end - at);
    out += '\n';
    ++lines;
    at = end + 1;
  }
  return out + (layout ? "\f" : "\n\f");
}

// A page break between any two lines of a section, its envelope's lines and an empty last body
// line among them, is passed over; a running header without its form feed is damage.
TEST(PrintedPages, APageBreakBetweenAnyTwoLinesIsPassedOver) {
  std::mt19937 random(15);
  for (const std::size_t size : {0, 50, 51, 102, 700}) {
    const std::string bytes = testkit::random_bytes(size, static_cast<unsigned>(size) + 3);
    for (const bool check : {true, false}) {
      vimbro::EncodeOptions options;
      options.check = check;
      const std::string encoded = *vimbro::encode("f.bin", bytes, options);
      for (const std::size_t page_lines : {1, 2, 3, 7}) {
        for (const bool layout : {true, false}) {
          const std::string text = on_pages(encoded, page_lines, layout);
          const vimbro::DecodedText result = decoded(text, random);
          ASSERT_EQ(result.sections.size(), 1u)
              << size << " " << check << " " << page_lines << " " << layout << ": " << described(result);
          EXPECT_TRUE(result.faults.empty()) << size << " " << page_lines << ": " << described(result);
          EXPECT_EQ(result.sections[0].bytes, bytes) << size << " " << page_lines << " " << layout;
        }
      }
      // The running header of a page that lost its form feed stands among the body lines.
      std::string unbroken = on_pages(encoded, 2, true);
      unbroken.erase(unbroken.find('\f', unbroken.find("ZQBegin")), 1);
      EXPECT_TRUE(decoded(unbroken, random).sections.empty()) << size << " " << check;
    }
  }
}

}  // namespace

namespace {

// The bytes of a file named name, encoded in its envelope or as the classic text.
std::string encoded_as(std::string_view name, const std::string& bytes, bool check) {
  vimbro::EncodeOptions options;
  options.check = check;
  return *vimbro::encode(name, bytes, options);
}

// Übersicht.dat, whose header quoted-printable writes as "=C3=9Cbersicht.dat".
constexpr std::string_view kUmlautName =
    "\xC3\x9C"
    "bersicht.dat";

}  // namespace

// A reply quoted and then sent in quoted-printable (mutt, neomutt, git send-email): at any depth
// of quoting, flowed quoting too, its soft line breaks come after the frame; in its envelope it
// comes back exact, its name undone; as the classic text it comes back exact or is refused, never
// other bytes or a name as quoted-printable wrote it.
TEST(QuotedPrintableReply, TheFrameAndTheSoftLineBreaksAreUndoneInTheOrderTheyCame) {
  const struct {
    std::vector<std::string_view> frames;
    const char* frame;
  } depths[] = {
      {{"> "}, "> "},
      {{">"}, ">"},
      {{"> ", "> "}, "> > "},
      {{"> ", ">"}, ">> "},
      {{"> ", "> ", "> "}, "> > > "},
  };
  std::mt19937 random(21);
  for (const auto& depth : depths) {
    for (const std::size_t n : {0, 1, 50, 51, 300, 1500, 4000}) {
      const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 3);
      for (const bool check : {true, false}) {
        for (const std::string_view name : {std::string_view("f.bin"), kUmlautName}) {
          const std::string where = std::string(depth.frame) + " " + std::to_string(n) + " bytes " +
                                    std::string(name) + (check ? "" : ", classic");
          const std::string mail =
              testkit::quoted_then_quoted_printable(encoded_as(name, bytes, check), depth.frames);
          const vimbro::DecodedText result = decoded(mail, random);
          for (const vimbro::Section& section : result.sections) {
            EXPECT_EQ(section.bytes, bytes) << where;
            EXPECT_EQ(section.name, name) << where;
          }
          if (!check && name == kUmlautName) {
            // No check can tell the name that "=C3=9C" stands for from a name with "=" in it.
            EXPECT_TRUE(result.sections.empty()) << where;
            ASSERT_FALSE(result.faults.empty()) << where;
            EXPECT_EQ(result.faults.back().problem, Problem::kQuotedName)
                << where << ": " << described(result);
            continue;
          }
          if (!check && !result.faults.empty()) {
            EXPECT_TRUE(result.sections.empty()) << where;
            EXPECT_EQ(result.faults[0].problem, Problem::kAmbiguousQuotedPrintable) << where;
            continue;
          }
          ASSERT_TRUE(result.faults.empty()) << where << ": " << described(result);
          ASSERT_EQ(result.sections.size(), 1u) << where;
          const vimbro::Repairs& repairs = result.sections[0].repairs;
          EXPECT_EQ(repairs.frame(), std::string_view(depth.frame).substr(0, repairs.frame().size()))
              << where;
          EXPECT_EQ(repairs.quoted_printable_name, check && name == kUmlautName) << where;
          // 78 body lines: some have "=" enough to be broken (the trailer, always broken, is
          // joined as envelope lines are, which is no repair).
          if (n == 4000) {
            EXPECT_TRUE(repairs.soft_breaks_after_frame) << where;
          }
          if (check) {
            EXPECT_EQ(result.sections[0].check, vimbro::SectionCheck::kChecked) << where;
          }
        }
      }
    }
  }
}

// The same reply damaged on the way is refused: a digit changed, a line lost, the rest of a line
// broken by a soft line break lost.
TEST(QuotedPrintableReply, ADamagedReplyIsRefused) {
  const std::string bytes = testkit::random_bytes(2000, 5);
  const std::string mail =
      testkit::quoted_then_quoted_printable(encoded_as(kUmlautName, bytes, true), {"> "});
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < mail.size();) {
    const std::size_t end = mail.find('\n', at);
    lines.push_back(mail.substr(at, end - at));
    at = end == std::string::npos ? mail.size() : end + 1;
  }
  std::size_t first_body = 0, broken = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (first_body == 0 && lines[i] == "> +++ZQBegin+++") first_body = i + 1;
    if (first_body != 0 && broken == 0 && i > first_body && lines[i].ends_with('=') &&
        lines[i].starts_with("> "))
      broken = i;
  }
  ASSERT_NE(first_body, 0u);
  ASSERT_NE(broken, 0u);
  const auto joined = [](const std::vector<std::string>& text) {
    std::string whole;
    for (const std::string& line : text) whole += line + "\n";
    return whole;
  };
  std::vector<std::string> changed = lines;
  changed[first_body + 3][5] = changed[first_body + 3][5] == '0' ? '1' : '0';
  std::vector<std::string> lost = lines;
  lost.erase(lost.begin() + static_cast<std::ptrdiff_t>(first_body + 4));
  std::vector<std::string> rest_lost = lines;
  rest_lost.erase(rest_lost.begin() + static_cast<std::ptrdiff_t>(broken + 1));
  std::mt19937 random(22);
  for (const auto& damaged : {changed, lost, rest_lost}) {
    const vimbro::DecodedText result = decoded(joined(damaged), random);
    EXPECT_TRUE(result.sections.empty()) << described(result);
    EXPECT_FALSE(result.faults.empty());
  }
  // Undamaged it decodes.
  EXPECT_EQ(decoded(joined(lines), random).sections.size(), 1u);
}

// A mailbox of the mail and a reply that quotes it, both in quoted-printable: the quoted copy is
// the same section, a copy, and no fault.
TEST(QuotedPrintableReply, AMailboxOfTheMailAndItsReplyHoldsOneFileAndItsCopy) {
  const std::string bytes = testkit::random_bytes(1500, 9);
  const std::string text = encoded_as(kUmlautName, bytes, true);
  const std::string box = "From anna@example.org Mon Jan  1 10:00:00 2024\n" +
                          testkit::quoted_printable_mail(text) +
                          "\nFrom ben@example.org Mon Jan  1 11:00:00 2024\n" +
                          testkit::quoted_then_quoted_printable(text, {"> "});
  std::mt19937 random(23);
  const vimbro::DecodedText result = decoded(box, random);
  ASSERT_TRUE(result.faults.empty()) << described(result);
  ASSERT_EQ(result.sections.size(), 2u);
  for (const vimbro::Section& section : result.sections) {
    EXPECT_EQ(section.name, kUmlautName);
    EXPECT_EQ(section.bytes, bytes);
  }
}

// A header name with "=" that is no letter quoted-printable wrote stays as it is; so does one in a
// section that shows no quoted-printable. One undone checks against its trailer.
TEST(QuotedPrintableReply, OnlyANameThatQuotedPrintableWroteIsUndone) {
  const struct {
    std::string_view header_name;  // as it stands on the header line
    bool check;
    std::string_view name;  // decoded, or "" when refused
  } cases[] = {
      {"key=BEEF.txt", false, "key=BEEF.txt"},
      {"key=BEEF.txt", true, "key=BEEF.txt"},
      {"a=3Db.txt", false, "a=3Db.txt"},
      {"=C3=9Cbersicht.dat", true, kUmlautName},
      {"=C3=9Cbersicht.dat", false, ""},
      {"=C3=9C", true, "\xC3\x9C"},
      {"=C3bersicht.dat", false, "=C3bersicht.dat"},  // no UTF-8 undone
  };
  std::mt19937 random(24);
  for (const auto& c : cases) {
    const std::string bytes = "some bytes";
    // Encoded under the name it stands for, its header then written as the case says.
    const std::string_view encoded_name = c.name.empty() ? kUmlautName : c.name;
    std::string text = encoded_as(encoded_name, bytes, c.check);
    const std::string header = "+++ZQFile: " + std::string(encoded_name);
    const std::size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, header.size(), "+++ZQFile: " + std::string(c.header_name));
    const vimbro::DecodedText result = decoded(text, random);
    if (c.name.empty()) {
      EXPECT_TRUE(result.sections.empty()) << c.header_name;
      ASSERT_EQ(result.faults.size(), 1u) << c.header_name;
      EXPECT_EQ(result.faults[0].problem, Problem::kQuotedName);
      continue;
    }
    ASSERT_EQ(result.sections.size(), 1u) << c.header_name << ": " << described(result);
    EXPECT_EQ(result.sections[0].name, c.name);
    EXPECT_TRUE(result.faults.empty()) << described(result);
  }
}

// A mail of a mail: quoted-printable of a text that holds "=3D" as it stands. The decoder's
// reading of the text and of the mail agree, or the mail is refused: never other bytes.
TEST(QuotedPrintableReply, AMailOfAMailNeverDecodesToOtherBytes) {
  // What a fuzz target found: a classic section whose last line holds "=3D".
  const std::string text =
      "+++ZQFile: q.bin\r\n+++ZQBegin+++\r\nP[L>kWlJD3Vnl7k2=3D6K]2?GL\r\n+++ZQEnd+++\r\n";
  std::mt19937 random(25);
  const vimbro::DecodedText before = decoded(text, random);
  ASSERT_EQ(before.sections.size(), 1u) << described(before);
  for (const std::string& after : {testkit::quoted_printable_mail(text),
                                   testkit::quoted_printable_mail(testkit::quoted_printable_mail(text))}) {
    const vimbro::DecodedText result = decoded(after, random);
    for (const vimbro::Section& section : result.sections) EXPECT_EQ(section.bytes, before.sections[0].bytes);
    if (result.sections.empty()) {
      ASSERT_EQ(result.faults.size(), 1u);
      EXPECT_EQ(result.faults[0].problem, Problem::kAmbiguousQuotedPrintable);
    }
  }
}

// The mailbox of the mail and its reply (tests/fixtures/channels/mailbox_reply.mbox): the file and
// its quoted copy; with a digit of the copy changed, the copy is refused and the file stays.
TEST(ChannelFixtures, TheMailboxOfTheMailAndItsReplyHoldsTheFileAndItsCopy) {
  const std::string folder = VIMBRO_CHANNEL_FIXTURES;
  const std::string bytes = testkit::read_file(folder + "/text.bin");
  std::string box = testkit::read_file(folder + "/mailbox_reply.mbox");
  std::mt19937 random(26);
  const vimbro::DecodedText result = decoded(box, random);
  ASSERT_TRUE(result.faults.empty()) << described(result);
  ASSERT_EQ(result.sections.size(), 2u);
  for (const vimbro::Section& section : result.sections) EXPECT_EQ(section.bytes, bytes);
  // A digit of the reply's third body line changed.
  const std::size_t begin = box.rfind("> +++ZQBegin+++");
  ASSERT_NE(begin, std::string::npos);
  std::size_t line = begin;
  for (int i = 0; i < 3; ++i) line = box.find('\n', line) + 1;
  ASSERT_EQ(box.substr(line, 2), "> ");
  box[line + 3] = box[line + 3] == 'K' ? 'L' : 'K';
  const vimbro::DecodedText damaged = decoded(box, random);
  ASSERT_EQ(damaged.sections.size(), 1u) << described(damaged);
  EXPECT_EQ(damaged.sections[0].bytes, bytes);
  ASSERT_EQ(damaged.faults.size(), 1u) << described(damaged);
}

// A mail whose text is a part in base64 (a text attachment, as most mail programs send one), alone,
// in a multipart mail, in an mbox: read through that encoding, exact in its envelope and as the
// classic text; a base64 character changed is refused in the envelope.
TEST(Base64Mail, TheTextPartIsReadThroughItsEncoding) {
  std::mt19937 random(31);
  for (const std::size_t n : {0, 1, 50, 51, 300, 3000}) {
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 5);
    for (const bool check : {true, false}) {
      const std::string text = encoded_as(kUmlautName, bytes, check);
      const std::string mails[] = {
          testkit::base64_mail(text, false),
          testkit::base64_mail(text, true),
          testkit::base64_mail(text, true, true),
      };
      for (std::size_t m = 0; m < std::size(mails); ++m) {
        const std::string where =
            std::to_string(n) + " bytes, mail " + std::to_string(m) + (check ? "" : ", classic");
        const vimbro::DecodedText result = decoded(mails[m], random);
        ASSERT_TRUE(result.faults.empty()) << where << ": " << described(result);
        ASSERT_EQ(result.sections.size(), 1u) << where;
        EXPECT_EQ(result.sections[0].name, kUmlautName) << where;
        EXPECT_EQ(result.sections[0].bytes, bytes) << where;
        EXPECT_EQ(vimbro::describe(result.sections[0].repairs), "a mail's base64 part decoded") << where;
        if (!check || n < 300) continue;
        // A character of the base64 changed, in the middle of the body.
        std::string damaged = mails[m];
        const std::size_t at = damaged.find("Content-Transfer-Encoding: base64");
        const std::size_t body = damaged.find("\n\n", at) + 2;
        const std::size_t middle = body + (damaged.size() - body) / 2;
        std::size_t change = middle;
        while (damaged[change] == '\n') ++change;
        damaged[change] = damaged[change] == 'A' ? 'B' : 'A';
        const vimbro::DecodedText refused = decoded(damaged, random);
        EXPECT_TRUE(refused.sections.empty()) << where;
        EXPECT_FALSE(refused.faults.empty()) << where;
      }
    }
  }
}

// Nothing is guessed where the headers say nothing: lines of base64 without a mail's headers, or
// in a part whose headers say 7bit, are read as they stand; so is a header block that is no mail's.
TEST(Base64Mail, WithoutHeadersThatSaySoNothingIsDecoded) {
  const std::string text = encoded_as("f.bin", "some bytes of a file", true);
  const std::string mail = testkit::base64_mail(text, false);
  const std::string body = mail.substr(mail.find("\n\n") + 2);
  const std::string cases[] = {
      body,
      "Subject: the file\n\n" + body,
      "Content-Transfer-Encoding: 7bit\n\n" + body,
      "Hello\nContent-Transfer-Encoding: base64\n\n" + body,
  };
  std::mt19937 random(32);
  for (const std::string& input : cases) {
    const vimbro::DecodedText result = decoded(input, random);
    EXPECT_TRUE(result.sections.empty()) << input;
    ASSERT_EQ(result.faults.size(), 1u) << input;
    EXPECT_EQ(result.faults[0].problem, Problem::kNoSection) << input;
  }
  // The same lines after headers that say base64 (folded, in any case) decode.
  const vimbro::DecodedText said =
      decoded("Content-Transfer-Encoding:\n BASE64\nSubject: x\n\n" + body, random);
  ASSERT_EQ(said.sections.size(), 1u) << described(said);
  EXPECT_EQ(said.sections[0].bytes, "some bytes of a file");
}
