// The encoded text file, byte for byte, for every input size around the line and group limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "reference.h"
#include "vimbro_run.h"

namespace vimbro_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Runs the tool on bytes stored under name and returns the text. A status of 0 also follows a
// missing input, so it is the callers' comparison of the content that proves the encoding.
std::string encode(const TempDir& folder, const std::string& bytes, const std::string& name = "IN.TXT") {
  write_file(folder.path(name), bytes);
  testkit::RunResult result = run_in(folder, {name, "OUT.TXT"});
  EXPECT_EQ(result.status, 0);
  return read_file(folder.path("OUT.TXT"));
}

TEST(Layout, WorkedExamples) {
  struct Case {
    std::string input;
    std::string body;  // between the begin marker line and the end marker
  };
  // Each group of three bytes gives four characters on its own, hence the shared HF9S; one or two
  // bytes left over give two or three, without padding.
  const Case cases[] = {
      {"", "\r\n"},        {"a", "1Q\r\n"},          {"ab", "65R\r\n"},
      {"abc", "HF9S\r\n"}, {"abcde", "HF9S6AU\r\n"}, {"abcdefg", "HF9SI6EV1W\r\n"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    EXPECT_EQ(encode(folder, c.input), "+++ZQFile: IN.TXT\r\n+++ZQBegin+++\r\n" + c.body + "+++ZQEnd+++")
        << c.input;
  }
  // 19 for the header line, 15 for the begin marker line, 2 for the empty body line and 11 for the
  // end marker, which has no line end.
  EXPECT_EQ(encode(folder, "").size(), 47u);
}

TEST(Layout, EverySizeFrom0To110MatchesTheReferenceAndTheSizeFormula) {
  TempDir folder;
  // 110 goes past two full lines (102 bytes), so both line changes and every remainder of a group
  // are met. The 6 below is the length of IN.TXT.
  for (std::size_t n = 0; n <= 110; ++n) {
    const std::string input = testkit::random_bytes(n, static_cast<unsigned>(n));
    const std::string output = encode(folder, input);
    ASSERT_EQ(output.size(), testkit::encoded_size(6, n)) << n;
    ASSERT_EQ(output, testkit::reference_encoding("IN.TXT", input)) << n;
  }
}

TEST(Layout, LinesAroundTheLineLimit) {
  TempDir folder;
  struct Case {
    std::size_t n;
    std::vector<std::size_t> body_line_lengths;
    std::size_t dots;
  };
  // A line closes as soon as it holds 51 bytes (68 characters), so 51 and 102 bytes leave an empty
  // last line, which still gets its dot.
  const Case cases[] = {
      {50, {67}, 1}, {51, {68, 0}, 2}, {52, {68, 2}, 2}, {53, {68, 3}, 2}, {102, {68, 68, 0}, 3},
  };
  for (const Case& c : cases) {
    write_file(folder.path("IN.TXT"), std::string(c.n, 'x'));
    testkit::RunResult result = run_in(folder, {"IN.TXT", "OUT.TXT"});
    EXPECT_EQ(result.out, opening("IN.TXT --> OUT.TXT") + std::string(c.dots, '.')) << c.n;
    std::string output = read_file(folder.path("OUT.TXT"));
    std::size_t start = output.find("+++ZQBegin+++\r\n") + 15;
    std::vector<std::size_t> lengths;
    // Each turn moves start past one CR LF; the loop stops with start at the end marker, checked
    // below.
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
      lengths.push_back(end - start);
    EXPECT_EQ(lengths, c.body_line_lengths) << c.n;
    EXPECT_EQ(output.substr(start), "+++ZQEnd+++") << c.n;
  }
}

TEST(Layout, ARandomMegabyteDecodesBackToItself) {
  TempDir folder;
  const std::string input = testkit::random_bytes(1 << 20, 2026);
  const std::string output = encode(folder, input);
  EXPECT_EQ(output.size(), testkit::encoded_size(6, input.size()));
  // The reference decoder, not the reference encoder, judges this one.
  EXPECT_EQ(testkit::reference_decoding(output), input);
}

TEST(Layout, TheHeaderCarriesTheInputNameExactlyAsGiven) {
  TempDir folder;
  ::mkdir(folder.path("DATA").c_str(), 0755);
  // The dots, the doubled slash, the backslash and the case must reach the header unnormalised.
  for (const std::string name : {"DATA/../DATA/In File.Txt", "./DATA/x\\y", "DATA//z"}) {
    write_file(folder.path(name), "abc");
    testkit::RunResult result = run_in(folder, {name, "OUT.TXT"});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(read_file(folder.path("OUT.TXT")),
              "+++ZQFile: " + name + "\r\n+++ZQBegin+++\r\nHF9S\r\n+++ZQEnd+++");
  }
}

}  // namespace
}  // namespace vimbro_test
