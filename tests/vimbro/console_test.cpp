// What a run shows on the console: the transcript of a normal run, the help test, the words.
#include <gtest/gtest.h>

#include <filesystem>

#include "vimbro_run.h"

namespace vimbro_test {
namespace {

using testkit::TempDir;
using testkit::write_file;

// The opening is spelled out here in full, while the other tests build it with opening(). No line
// end follows the last dot.
TEST(Console, TranscriptOfANormalRun) {
  TempDir folder;
  // One byte more than the 51 that fill an encoded line, so two dots: one for the full line, one
  // for the line of the last byte.
  write_file(folder.path("IN.TXT"), std::string(52, 'q'));
  testkit::RunResult result = run_in(folder, {"IN.TXT", "OUT.TXT"});
  EXPECT_EQ(result.out,
            "\r\nVIMBRO - Binary to Text File Encoder\r\nVersion 2.0\r\n\r\n"
            "Provided as is, without warranty of any kind.\r\n\r\nIN.TXT --> OUT.TXT\r\n..");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Console, HelpTest) {
  struct Case {
    std::vector<std::string> words;
    std::string echo;
    bool usage;
  };
  // Usage appears when a name is missing (NIL) or the first word is exactly ? or begins with
  // lower-case /h; the second word is not tested. An empty word counts as given and echoes as
  // nothing, not as NIL.
  const Case cases[] = {
      {{}, "NIL --> NIL", true},
      {{"a.txt"}, "a.txt --> NIL", true},
      {{"?", "out"}, "? --> out", true},
      {{"/h", "out"}, "/h --> out", true},
      {{"/help", "out"}, "/help --> out", true},
      {{"/h.txt", "out"}, "/h.txt --> out", true},
      {{"/h"}, "/h --> NIL", true},
      {{"?"}, "? --> NIL", true},
      {{"//x", "in.dat"}, "in.dat --> NIL", true},
      {{"??", "out"}, "?? --> out", false},
      {{"a?", "out"}, "a? --> out", false},
      {{"?x", "out"}, "?x --> out", false},
      {{"/H", "out"}, "/H --> out", false},
      {{"/", "out"}, "/ --> out", false},
      {{"x", "?"}, "x --> ?", false},
      {{"x", "/h"}, "x --> /h", false},
      {{"", "out"}, " --> out", false},
      {{"", ""}, " --> ", false},
  };
  for (const Case& c : cases) {
    TempDir folder;
    testkit::RunResult result = run_in(folder, c.words);
    EXPECT_EQ(result.out, opening(c.echo) + (c.usage ? kUsage : failure("Input File not Found"))) << c.echo;
    EXPECT_EQ(result.status, 0) << c.echo;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no file is created: " << c.echo;
  }
}

TEST(Console, WordsBeginningWithSlashSlashAreDroppedAndExtraWordsIgnored) {
  TempDir folder;
  write_file(folder.path("in.dat"), "abc");
  // Without the // words, in.dat and out.txt are the two names, and more is left over.
  testkit::RunResult result = run_in(folder, {"//opt", "in.dat", "//x", "out.txt", "more", "//y"});
  EXPECT_EQ(result.out, opening("in.dat --> out.txt") + ".");
  EXPECT_EQ(testkit::read_file(folder.path("out.txt")),
            "+++ZQFile: in.dat\r\n+++ZQBegin+++\r\nHF9S\r\n+++ZQEnd+++");
  EXPECT_FALSE(testkit::exists(folder.path("more")));
  // A single slash is an ordinary word.
  result = run_in(folder, {"/x", "out.txt"});
  EXPECT_EQ(result.out, opening("/x --> out.txt") + failure("Input File not Found"));
}

TEST(Console, NamesAreEchoedByteForByte) {
  TempDir folder;
  // A space, a tab and an escape sequence must come back neither quoted nor filtered.
  const std::string odd = "sp ace\ttab\x1b[0m";
  testkit::RunResult result = run_in(folder, {odd, "o"});
  EXPECT_EQ(result.out, opening(odd + " --> o") + failure("Input File not Found"));
}

}  // namespace
}  // namespace vimbro_test
