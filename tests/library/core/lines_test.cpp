// The line splitter: every kind of line end, at every block boundary, and overlong lines.
#include "channels/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vimbro::detail {
namespace {

// One line as the reader handed it out, copied into a string of its own so that it can be kept
// while the reader goes on. The defaulted comparison lets whole vectors of lines be compared at
// once.
struct Text {
  std::string text;
  bool cut;
  bool operator==(const Text&) const = default;
};

// Feeds input in blocks of block_size bytes and takes out every ready line before the next block.
// block_size must not be 0, or the loop would never advance. An empty input is never fed at all;
// the reader then only sees finish().
std::vector<Text> split(std::string_view input, std::size_t block_size) {
  LineReader reader;
  std::vector<Text> lines;
  Line line;
  for (std::size_t at = 0; at < input.size(); at += block_size) {
    reader.feed(input.substr(at, block_size));
    while (reader.next(line)) lines.push_back({std::string(line.text), line.cut});
  }
  // A last line without a line end, such as "a", can only be known to be over once the input is,
  // so the reader is drained again after finish().
  reader.finish();
  while (reader.next(line)) lines.push_back({std::string(line.text), line.cut});
  return lines;
}

TEST(LineReader, EveryLineEndAtEveryBlockSize) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      // A terminal's log writes CR LF as CR CR LF: one line end. Other runs of CR are line ends
      // each, an LF closing the last.
      {"a\r\r\nb", {"a", "b"}},
      {"a\r\r\nb\r\r\n", {"a", "b"}},
      {"a\r\r\r\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\r", {"a", ""}},
      {"\r\r\n\r\r\n", {"", ""}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
  };
  for (const Case& c : cases) {
    for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
      std::vector<Text> expected;
      for (const std::string& text : c.lines) expected.push_back({text, false});
      EXPECT_EQ(split(c.input, block), expected)
          << "input of " << c.input.size() << " bytes, blocks of " << block;
    }
  }
}

// Full body lines are found by a shortcut that looks at the 69th byte; lines of other lengths,
// and line ends inside the 68 bytes, must still split exactly.
TEST(LineReader, FullBodyLinesAndLookalikesAtEveryBlockSize) {
  const std::string full(68, 'H');
  const std::string input = full + "\r\n" + full + "\n" + full + "\r" + std::string(30, 'A') + "\n" +
                            std::string(37, 'B') + "\r\n" + std::string(67, 'C') + "\r\n" +
                            std::string(69, 'D') + "\n" + full + "\r\r\n" + full;
  const std::vector<std::string> texts = {full,
                                          full,
                                          full,
                                          std::string(30, 'A'),
                                          std::string(37, 'B'),
                                          std::string(67, 'C'),
                                          std::string(69, 'D'),
                                          full,
                                          full};
  std::vector<Text> expected;
  for (const std::string& text : texts) expected.push_back({text, false});
  for (std::size_t block = 1; block <= input.size() + 1; ++block)
    EXPECT_EQ(split(input, block), expected) << block;
}

TEST(LineReader, ALongLineIsCutAndTheNextLinesAreIntact) {
  const std::string long_line(kMaxLine + 10, 'x');
  // The 10 surplus bytes must vanish instead of turning up as a line of their own, hence exactly
  // four lines at each block size.
  for (std::size_t block : {std::size_t{7}, std::size_t{4096}, kMaxLine, std::size_t{1} << 20}) {
    std::vector<Text> lines = split("a\n" + long_line + "\r\nb\n" + long_line, block);
    ASSERT_EQ(lines.size(), 4u) << block;
    EXPECT_EQ(lines[0], (Text{"a", false}));
    EXPECT_EQ(lines[1], (Text{std::string(kMaxLine, 'x'), true}));
    EXPECT_EQ(lines[2], (Text{"b", false}));
    EXPECT_EQ(lines[3], (Text{std::string(kMaxLine, 'x'), true}));
  }
  // Exactly kMaxLine bytes are kept whole.
  std::vector<Text> lines = split(std::string(kMaxLine, 'y') + "\n", 1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].cut);
}

}  // namespace
}  // namespace vimbro::detail
