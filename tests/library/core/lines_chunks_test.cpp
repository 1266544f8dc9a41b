// The line reader against a plain reference splitter: random texts of every kind of line end,
// full body lines and lookalikes, long lines with and without blanks past the limit, fed in
// random pieces (one byte to a whole text), with the rest of each piece read as whole lines by
// a caller as the section reader does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "channels/lines.h"

namespace vimbro::detail {
namespace {

struct Text {
  std::string text;
  bool cut;
  bool operator==(const Text&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Text& t) {
  return out << t.text.size() << (t.cut ? " bytes, cut" : " bytes");
}

// The lines of a whole text: CR LF, LF and CR each end one; a last line without a line end
// counts unless it is empty. A line longer than kMaxLine keeps its first kMaxLine bytes, and is
// cut when anything but blanks and tabs follows them.
std::vector<Text> reference_lines(std::string_view input) {
  std::vector<Text> lines;
  auto add = [&lines](std::string_view line) {
    bool cut = false;
    if (line.size() > kMaxLine) {
      cut = line.substr(kMaxLine).find_first_not_of(" \t") != std::string_view::npos;
      line = line.substr(0, kMaxLine);
    }
    lines.push_back({std::string(line), cut});
  };
  std::size_t start = 0;
  for (std::size_t at = 0; at < input.size(); ++at) {
    if (input[at] != '\r' && input[at] != '\n') continue;
    add(input.substr(start, at - start));
    if (input.substr(at, 3) == "\r\r\n")
      at += 2;
    else if (input[at] == '\r' && at + 1 < input.size() && input[at + 1] == '\n')
      ++at;
    start = at + 1;
  }
  if (start < input.size()) add(input.substr(start));
  return lines;
}

// A random text of lines of random kinds, each with a random line end (or none at the end).
std::string random_text(std::mt19937& random) {
  static const std::string kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  std::string text;
  const std::size_t lines = random() % 40;
  for (std::size_t l = 0; l < lines; ++l) {
    // (Each line is appended to the text in place: GCC 12 at -O3 warns wrongly of bounds when a
    // long string is assigned to a local one.)
    const std::size_t start = text.size();
    switch (random() % 8) {
      case 0:  // blanks, tabs, and empty lines
        text.append(random() % 4, random() % 2 ? ' ' : '\t');
        break;
      case 1:  // one character short of or past a full body line
        text.append(kLineDigits - 1 + random() % 3, 'H');
        break;
      case 2:  // a line end inside the first 68 bytes of a line that looks full
        text.append(kLineDigits + 2, 'H');
        text[start + random() % kLineDigits] = random() % 2 ? '\r' : '\n';
        break;
      case 3:  // longer than the reader keeps, and cut or not by what follows the limit
        if (random() % 4 == 0) {
          text.append(kMaxLine - 2 + random() % 5, 'L');
          text.append(random() % 3, random() % 2 ? ' ' : '\t');
          if (random() % 2) text += 'z';
          break;
        }
        [[fallthrough]];
      default:  // full body lines, the line met most often
        text.append(kLineDigits, static_cast<char>('0' + random() % 64));
        break;
    }
    if (l + 1 < lines || random() % 2) text += kEnds[random() % std::size(kEnds)];
  }
  return text;
}

// Feeds the text in random pieces and takes every line from the reader; between lines, a
// caller skips the full lines with LF ends that stand whole at the start of rest(), as the
// section reader takes runs of body lines, and counts them as lines.
std::vector<Text> read_in_pieces(std::string_view input, std::mt19937& random, bool skip_runs) {
  LineReader reader;
  std::vector<Text> lines;
  auto drain = [&] {
    for (Line line;;) {
      if (skip_runs && !reader.inside_line()) {
        const std::string_view rest = reader.rest();
        if (rest.size() >= kLineDigits + 2 && rest[kLineDigits] == '\n' &&
            rest.substr(0, kLineDigits).find_first_of("\r\n") == std::string_view::npos) {
          lines.push_back({std::string(rest.substr(0, kLineDigits)), false});
          reader.skip(kLineDigits + 1);
          continue;
        }
      }
      if (!reader.next(line)) return;
      lines.push_back({std::string(line.text), line.cut});
    }
  };
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t longest = random() % 3 == 0 ? input.size() : 1 + random() % 200;
    const std::size_t piece = std::min<std::size_t>(1 + random() % longest, input.size() - at);
    reader.feed(input.substr(at, piece));
    drain();
    EXPECT_TRUE(reader.rest().empty());
    at += piece;
  }
  reader.finish();
  drain();
  return lines;
}

TEST(LineReader, SplitsAsTheReferenceInRandomPieces) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 600; ++trial) {
    const std::string text = random_text(random);
    const std::vector<Text> expected = reference_lines(text);
    ASSERT_EQ(read_in_pieces(text, random, false), expected) << "trial " << trial;
    ASSERT_EQ(read_in_pieces(text, random, true), expected) << "trial " << trial << ", runs skipped";
  }
}

// A reset reader reads a new text as a new one would, whatever it was left in the middle of:
// a begun line, a long line, a CR at the end of a piece.
TEST(LineReader, AResetForgetsTheLineBegunAndTheCarry) {
  const std::string after = "next\nlines";
  for (const std::string& before :
       {std::string("begun"), std::string(kMaxLine + 3, 'x'), std::string("a\r")}) {
    LineReader reader;
    Line line;
    reader.feed(before);
    while (reader.next(line)) {
    }
    reader.reset();
    reader.feed(after);
    std::vector<Text> lines;
    while (reader.next(line)) lines.push_back({std::string(line.text), line.cut});
    reader.finish();
    while (reader.next(line)) lines.push_back({std::string(line.text), line.cut});
    EXPECT_EQ(lines, reference_lines(after)) << before.size();
  }
}

}  // namespace
}  // namespace vimbro::detail
