// Texts that went through real channels: every channel, alone and combined, on texts of every
// kind of last line, with LF and CR LF, decodes to the original bytes and says what it undid,
// streamed in random pieces as at once; and damage in such a text is still caught at its line.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "channels.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

namespace {

using testkit::ChannelText;
using vimbro::EventKind;

struct Channel {
  std::string name;
  std::function<void(ChannelText&)> apply;
};

const std::vector<Channel>& channels() {
  using namespace testkit;
  static const std::vector<Channel> table = {
      {"quoted with \"> \"", [](ChannelText& t) { quote(t, "> "); }},
      {"quoted with \">\"", [](ChannelText& t) { quote(t, ">"); }},
      {"quoted twice",
       [](ChannelText& t) {
         quote(t, "> ");
         quote(t, "> ");
       }},
      {"indented by 4 blanks", [](ChannelText& t) { quote(t, "    "); }},
      {"indented by a tab", [](ChannelText& t) { quote(t, "\t"); }},
      {"space-stuffed", [](ChannelText& t) { stuff(t); }},
      {"cut at 17", [](ChannelText& t) { cut(t, 17); }},
      {"cut at 34", [](ChannelText& t) { cut(t, 34); }},
      {"cut at 40", [](ChannelText& t) { cut(t, 40); }},
      {"cut at 60", [](ChannelText& t) { cut(t, 60); }},
      {"cut at 64", [](ChannelText& t) { cut(t, 64); }},
      {"cut at 66", [](ChannelText& t) { cut(t, 66); }},
      {"cut at 67", [](ChannelText& t) { cut(t, 67); }},
      {"byte-order mark", [](ChannelText& t) { add_byte_order_mark(t); }},
      {"character references", [](ChannelText& t) { escape(t); }},
      {"cut at 60, then quoted",
       [](ChannelText& t) {
         cut(t, 60);
         quote(t, "> ");
       }},
      {"indented, with a byte-order mark",
       [](ChannelText& t) {
         quote(t, "    ");
         add_byte_order_mark(t);
       }},
      {"stuffed, then quoted",
       [](ChannelText& t) {
         stuff(t);
         quote(t, "> ");
       }},
      {"quoted with \">\", then stuffed",
       [](ChannelText& t) {
         quote(t, ">");
         stuff(t);
       }},
      {"cut at 40, escaped, with a byte-order mark",
       [](ChannelText& t) {
         cut(t, 40);
         escape(t);
         add_byte_order_mark(t);
       }},
      {"cut at 66, stuffed, escaped, quoted twice",
       [](ChannelText& t) {
         cut(t, 66);
         stuff(t);
         escape(t);
         quote(t, ">");
         quote(t, "> ");
       }},
      {"Emacs's quote", [](ChannelText& t) { emacs_quote(t); }},
      {"Emacs's quote of a quote",
       [](ChannelText& t) {
         emacs_quote(t);
         emacs_quote(t);
       }},
      {"Emacs's quote of a mail program's",
       [](ChannelText& t) {
         quote(t, "> ");
         emacs_quote(t);
       }},
      {"pandoc's HTML", [](ChannelText& t) { pandoc_code_block(t); }},
      {"<PRE> on its first and last lines, references",
       [](ChannelText& t) {
         escape(t);
         tag(t, "<PRE>", "</PRE>");
       }},
      {"<p><tt> and attributes, quoted",
       [](ChannelText& t) {
         escape(t);
         tag(t, "<p class=\"file\"><tt>", "</tt></p>");
         quote(t, "> ");
       }},
  };
  return table;
}

// Sizes that end in an empty last body line, in 2- and 3-digit tail groups, and a few KiB.
constexpr std::size_t kSizes[] = {0, 1, 2, 51, 52, 53, 4096};

std::string name_for(std::size_t n) {
  std::string name = "f";
  name += std::to_string(n);
  return name;
}

std::string encoded(std::size_t n) {
  return *vimbro::encode(name_for(n), testkit::random_bytes(n, static_cast<unsigned>(n) + 3));
}

bool same(const vimbro::Repairs& a, const vimbro::Repairs& b) {
  return a.frame() == b.frame() && a.cut_width == b.cut_width && a.byte_order_mark == b.byte_order_mark &&
         a.space_stuffing == b.space_stuffing && a.character_references == b.character_references &&
         a.bare_quotes == b.bare_quotes && a.html_tags == b.html_tags &&
         a.terminal_line_ends == b.terminal_line_ends && a.quoted_printable == b.quoted_printable;
}

vimbro::Repairs expected_repairs(const ChannelText& text) {
  vimbro::Repairs repairs;
  std::copy(text.frame.begin(), text.frame.end(), repairs.frame_text.begin());
  repairs.frame_length = text.frame.size();
  repairs.cut_width = text.cut_width;
  repairs.byte_order_mark = text.bom;
  repairs.space_stuffing = text.stuffed;
  repairs.character_references = text.referenced;
  repairs.bare_quotes = text.cited;
  repairs.html_tags = text.tagged;
  return repairs;
}

// The streaming decoder, fed in random pieces into a random buffer, as the whole-text helper
// reports: its sections with their repairs, and its faults. The frame and the byte-order mark are
// known from the section's start.
vimbro::DecodedText stream(std::string_view text, std::mt19937& random) {
  vimbro::Decoder decoder;
  vimbro::DecodedText result;
  std::vector<char> out(1 + random() % 200);
  const std::size_t longest = 1 + random() % 150;
  std::string bytes;
  std::size_t header_line = 0;
  vimbro::Repairs at_start;
  auto drain = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      switch (event.kind) {
        case EventKind::kNeedInput:
        case EventKind::kFinished:
          return;
        case EventKind::kSectionStart:
          bytes.clear();
          header_line = event.line;
          at_start = decoder.repairs();
          break;
        case EventKind::kBytes:
          bytes.append(out.data(), event.size);
          break;
        case EventKind::kSectionEnd: {
          const vimbro::Repairs repairs = decoder.repairs();
          EXPECT_EQ(repairs.frame(), at_start.frame());
          EXPECT_EQ(repairs.byte_order_mark, at_start.byte_order_mark);
          result.sections.push_back({std::string(decoder.name()), bytes, header_line, repairs, {}, {}, {}});
          break;
        }
        case EventKind::kFault:
          result.faults.push_back(event.fault);
          break;
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % longest, text.size() - at);
    EXPECT_TRUE(decoder.feed(text.substr(at, chunk)));
    drain();
    at += chunk;
  }
  decoder.finish();
  drain();
  return result;
}

// Decodes text at once and streamed, holds the two to the same report, and returns it.
vimbro::DecodedText decoded(const std::string& text, std::mt19937& random) {
  const vimbro::DecodedText whole = vimbro::decode(text);
  for (int trial = 0; trial < 3; ++trial) {
    const vimbro::DecodedText streamed = stream(text, random);
    EXPECT_EQ(streamed.sections.size(), whole.sections.size());
    for (std::size_t i = 0; i < std::min(streamed.sections.size(), whole.sections.size()); ++i) {
      EXPECT_EQ(streamed.sections[i].name, whole.sections[i].name);
      EXPECT_EQ(streamed.sections[i].bytes, whole.sections[i].bytes);
      EXPECT_EQ(streamed.sections[i].line, whole.sections[i].line);
      EXPECT_TRUE(same(streamed.sections[i].repairs, whole.sections[i].repairs));
    }
    EXPECT_EQ(streamed.faults.size(), whole.faults.size());
    for (std::size_t i = 0; i < std::min(streamed.faults.size(), whole.faults.size()); ++i) {
      EXPECT_EQ(streamed.faults[i].problem, whole.faults[i].problem);
      EXPECT_EQ(streamed.faults[i].line, whole.faults[i].line);
      EXPECT_EQ(streamed.faults[i].detail, whole.faults[i].detail);
    }
  }
  return whole;
}

std::string described(const vimbro::DecodedText& text) {
  std::string words;
  for (const vimbro::Fault& fault : text.faults)
    words += std::to_string(fault.line) + ": " + vimbro::describe(fault) + "; ";
  return words;
}

TEST(Channels, EveryChannelAloneAndCombinedIsUndoneAndSaysSo) {
  std::mt19937 random(16);
  for (const Channel& channel : channels()) {
    for (const std::size_t n : kSizes) {
      ChannelText text = testkit::channel_text(encoded(n));
      channel.apply(text);
      for (const std::string_view line_end : {"\n", "\r\n"}) {
        const std::string input = testkit::joined(text, line_end) + std::string(line_end) + "thanks";
        const std::string where =
            channel.name + ", " + std::to_string(n) + " bytes, " + (line_end.size() == 1 ? "LF" : "CR LF");
        const vimbro::DecodedText result = decoded(input, random);
        ASSERT_TRUE(result.faults.empty()) << where << ": " << described(result);
        ASSERT_EQ(result.sections.size(), 1u) << where;
        EXPECT_EQ(result.sections[0].name, name_for(n)) << where;
        EXPECT_EQ(result.sections[0].bytes, testkit::random_bytes(n, static_cast<unsigned>(n) + 3)) << where;
        EXPECT_TRUE(same(result.sections[0].repairs, expected_repairs(text)))
            << where << ": " << vimbro::describe(result.sections[0].repairs) << " instead of "
            << vimbro::describe(expected_repairs(text));
      }
    }
  }
}

// The first physical line (from 1) that came from original line k, and the last.
std::pair<std::size_t, std::size_t> lines_from(const ChannelText& text, std::size_t k) {
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < text.lines.size(); ++i)
    if (text.origin[i] == k) {
      if (first == 0) first = i + 1;
      last = i + 1;
    }
  return {first, last};
}

// The original body line to damage: a full one in the middle if there is one, else the last.
std::size_t line_to_damage(const ChannelText& original) {
  const std::size_t first = original.header_line + 2;
  const std::size_t body_lines = original.end_line - first;
  const std::size_t middle = first + body_lines / 2;
  if (original.lines[middle].size() == 68) return middle;
  return original.lines[first].size() == 68 ? first : original.end_line - 1;
}

TEST(Channels, DamageInATextThatWentThroughAChannelIsCaughtAtItsLine) {
  std::mt19937 random(61);
  for (const Channel& channel : channels()) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{52}, std::size_t{4096}}) {
      const ChannelText original = testkit::channel_text(encoded(n));
      const std::size_t k = line_to_damage(original);
      for (const std::string_view line_end : {"\n", "\r\n"}) {
        const std::string where = channel.name + ", " + std::to_string(n) + " bytes, " +
                                  (line_end.size() == 1 ? "LF" : "CR LF") + ": ";
        // A digit out of range: the fault names the physical line and column where it stands.
        {
          ChannelText damaged = original;
          damaged.lines[k][damaged.lines[k].size() / 2] = '!';
          channel.apply(damaged);
          const vimbro::DecodedText result = decoded(testkit::joined(damaged, line_end), random);
          std::size_t line = 0, column = 0;
          for (std::size_t i = 0; i < damaged.lines.size(); ++i)
            if (const std::size_t at = damaged.lines[i].find('!'); at != std::string::npos)
              line = i + 1, column = at + 1;
          EXPECT_TRUE(result.sections.empty()) << where << "bad digit";
          ASSERT_EQ(result.faults.size(), 1u) << where << "bad digit: " << described(result);
          EXPECT_EQ(result.faults[0].problem, vimbro::Problem::kBadCharacter) << where << described(result);
          EXPECT_EQ(result.faults[0].line, line) << where << "bad digit";
          EXPECT_EQ(result.faults[0].detail, column) << where << "bad digit";
        }
        // A line shortened: the fault names one of its lines, or the line after it, where the
        // damage shows.
        {
          ChannelText damaged = original;
          damaged.lines[k].pop_back();
          channel.apply(damaged);
          const vimbro::DecodedText result = decoded(testkit::joined(damaged, line_end), random);
          const auto [first, last] = lines_from(damaged, k);
          EXPECT_TRUE(result.sections.empty()) << where << "shortened";
          ASSERT_EQ(result.faults.size(), 1u) << where << "shortened: " << described(result);
          EXPECT_GE(result.faults[0].line, first) << where << "shortened: " << described(result);
          EXPECT_LE(result.faults[0].line, last + 1) << where << "shortened: " << described(result);
        }
        // A frame missing on one line.
        ChannelText framed = original;
        channel.apply(framed);
        if (framed.frame.empty()) continue;
        // A line of the damaged body line whose digits do not begin with a frame's character, so
        // that what is left cannot pass for the frame; else the begin line.
        std::size_t bare = lines_from(framed, original.header_line + 1).first;
        for (std::size_t i = framed.lines.size(); i-- > 0;) {
          const std::string_view rest = std::string_view(framed.lines[i]).substr(framed.frame.size());
          if (framed.origin[i] == k && !rest.empty() && rest.find_first_of("> \t") != 0) bare = i + 1;
        }
        framed.lines[bare - 1].erase(0, framed.frame.size());
        const vimbro::DecodedText result = decoded(testkit::joined(framed, line_end), random);
        EXPECT_TRUE(result.sections.empty()) << where << "frame missing";
        ASSERT_EQ(result.faults.size(), 1u) << where << "frame missing: " << described(result);
        EXPECT_EQ(result.faults[0].problem, vimbro::Problem::kNoFrame) << where << described(result);
        EXPECT_EQ(result.faults[0].line, bare) << where << "frame missing";
      }
    }
  }
}

TEST(Channels, ATextThatNeedsNoRepairSaysSo) {
  for (std::size_t n = 0; n <= 300; ++n) {
    const vimbro::DecodedText result = vimbro::decode("mail text\r\n" + encoded(n) + "\r\n");
    ASSERT_EQ(result.sections.size(), 1u) << n;
    EXPECT_FALSE(result.sections[0].repairs.any())
        << n << ": " << vimbro::describe(result.sections[0].repairs);
    EXPECT_EQ(vimbro::describe(result.sections[0].repairs), "");
  }
}

TEST(Channels, WhatIsNotUndoneIsDamageAsBefore) {
  const auto cut_then = [](std::size_t n, std::size_t width) {
    ChannelText text = testkit::channel_text(encoded(n));
    testkit::cut(text, width);
    return text;
  };
  struct Case {
    std::string what;
    std::string text;
    vimbro::Problem problem;
    std::size_t line;
  };
  ChannelText quoted_then_cut = testkit::channel_text(encoded(200));
  testkit::quote(quoted_then_cut, "> ");
  testkit::cut(quoted_then_cut, 60);
  const std::string header_frame_escaped =
      "&gt; +++ZQFile: f4\n&gt; +++ZQBegin+++\n&gt; HF9S\n&gt; +++ZQEnd+++";
  std::string changed_digit = encoded(200);
  const std::size_t digit = changed_digit.find("+++ZQBegin+++\r\n") + 23;
  changed_digit[digit] = changed_digit[digit] == 'A' ? 'B' : 'A';
  // (Line 1 is the prelude, which a cut leaves in pieces that the decoder joins back.)
  const Case cases[] = {
      // The pieces of a quoted line lost the quote: no frame.
      {"quoted, then cut", testkit::joined(quoted_then_cut, "\n"), vimbro::Problem::kNoFrame, 5},
      // A last body line alone, cut, is a line broken by damage as well as a cut.
      {"one body line cut", testkit::joined(cut_then(50, 60), "\n"), vimbro::Problem::kBadLineLength, 4},
      // A cut narrower than the header cut the header too: its name is not whole.
      {"cut narrower than its header", testkit::joined(cut_then(200, 14), "\n"), vimbro::Problem::kNoBegin,
       5},
      // A frame written as a reference is no frame: the line is text.
      {"frame written as a reference", header_frame_escaped, vimbro::Problem::kNoSection, 0},
  };
  for (const Case& c : cases) {
    const vimbro::DecodedText result = vimbro::decode(c.text);
    EXPECT_TRUE(result.sections.empty()) << c.what;
    ASSERT_EQ(result.faults.size(), 1u) << c.what << ": " << described(result);
    EXPECT_EQ(result.faults[0].problem, c.problem) << c.what << ": " << described(result);
    EXPECT_EQ(result.faults[0].line, c.line) << c.what;
  }
  // A channel that changes a digit to another: the check value sees it; a classic section, which
  // has none, does not.
  const vimbro::DecodedText changed = vimbro::decode(changed_digit);
  EXPECT_TRUE(changed.sections.empty());
  ASSERT_EQ(changed.faults.size(), 1u);
  EXPECT_EQ(changed.faults[0].problem, vimbro::Problem::kCheckMismatch);
  std::string classic = *vimbro::encode(name_for(200), testkit::random_bytes(200, 203), {false, 1, 1, false});
  classic[40] = classic[40] == 'A' ? 'B' : 'A';
  const vimbro::DecodedText unchecked = vimbro::decode(classic);
  ASSERT_EQ(unchecked.sections.size(), 1u);
  EXPECT_NE(unchecked.sections[0].bytes, testkit::random_bytes(200, 203));
}

TEST(Channels, ALineTooLongAfterItsReferencesAreUndoneSaysItsLength) {
  std::string references;
  for (int i = 0; i < 100; ++i) references += "&lt;";
  for (const std::string& body : {references + "\n\n", "HF9S\n" + references + "\n\n"}) {
    const vimbro::DecodedText result =
        vimbro::decode("+++ZQFile: x\n+++ZQBegin+++\n" + std::string(68, 'H') + "\n" + body + "+++ZQEnd+++");
    ASSERT_EQ(result.faults.size(), 1u) << described(result);
    EXPECT_EQ(vimbro::describe(result.faults[0]), body.starts_with("&")
                                                      ? "body line of 100 characters where 68 belong"
                                                      : "body line of 4 characters where 68 belong");
    EXPECT_EQ(result.faults[0].line, 4u);
  }
}

TEST(Channels, RepairsBelongToTheirSectionAcrossAConcatenation) {
  // A cut text and a quoted one, joined end to end with a mail between them, and a cut text
  // joined to a plain one on the end marker's line.
  ChannelText cut = testkit::channel_text(encoded(200));
  testkit::cut(cut, 60);
  ChannelText quoted = testkit::channel_text(encoded(52));
  testkit::quote(quoted, "> ");
  const std::string text =
      testkit::joined(cut, "\r\n") + encoded(53) + "\r\nreply:\r\n" + testkit::joined(quoted, "\r\n");
  std::mt19937 random(3);
  const vimbro::DecodedText result = decoded(text, random);
  ASSERT_TRUE(result.faults.empty()) << described(result);
  ASSERT_EQ(result.sections.size(), 3u);
  EXPECT_EQ(vimbro::describe(result.sections[0].repairs), "lines cut at 60");
  EXPECT_EQ(vimbro::describe(result.sections[1].repairs), "");
  EXPECT_EQ(vimbro::describe(result.sections[2].repairs), "quoted with \"> \"");
  EXPECT_EQ(result.sections[2].bytes, testkit::random_bytes(52, 55));
}

TEST(Channels, RepairsInWords) {
  struct Case {
    std::string frame;
    std::size_t width;
    bool bom, stuffed, referenced;
    std::string words;
  };
  const Case cases[] = {
      {"", 0, false, false, false, ""},
      {"> ", 60, false, false, false, "quoted with \"> \", lines cut at 60"},
      {"> > ", 0, true, true, true,
       "quoted with \"> > \", space-stuffed, character references undone, byte-order mark"},
      {"    ", 0, false, false, false, "indented by 4 blanks"},
      {"\t", 0, false, false, false, "indented by 1 tab"},
      {"\t  ", 0, false, false, false, "indented with \"\\x09  \""},
      {">\t", 0, false, false, false, "quoted with \">\\x09\""},
  };
  for (const Case& c : cases) {
    vimbro::Repairs repairs;
    std::copy(c.frame.begin(), c.frame.end(), repairs.frame_text.begin());
    repairs.frame_length = c.frame.size();
    repairs.cut_width = c.width;
    repairs.byte_order_mark = c.bom;
    repairs.space_stuffing = c.stuffed;
    repairs.character_references = c.referenced;
    EXPECT_EQ(vimbro::describe(repairs), c.words);
    EXPECT_EQ(repairs.any(), !c.words.empty());
  }
}

}  // namespace
