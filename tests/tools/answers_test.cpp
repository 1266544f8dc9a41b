// --help and --version of both tools follow the rule of every other output: a standard output
// that cannot take them (closed, full, a pipe whose reader left) is never a success.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "run.h"
#include "tempdir.h"

namespace {

TEST(Answers, AStandardOutputThatCannotTakeThemIsAWriteError) {
  struct Case {
    const char* what;
    std::string redirection;  // bash words that make standard output what the case needs
    std::string reason;       // "" for the death of a reader that left
  };
  const Case cases[] = {
      {"closed", "exec >&-;", "Bad file descriptor"},
      {"full", "exec > /dev/full;", "No space left on device"},
      // A FIFO whose only reader has closed it: every write fails with EPIPE.
      {"a reader that left", "mkfifo f; exec 4<> f 5> f 4<&-; exec >&5 5>&-;", ""},
  };
  for (const char* program : {VIMBRO_ENCODE_BINARY, VIMBRO_DECODE_BINARY}) {
    const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    for (const char* answer : {"--help", "-h", "--version"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(name + " " + answer + ", standard output " + c.what);
        testkit::TempDir folder;
        const testkit::RunResult result = testkit::run(
            {"bash", "-c", c.redirection + " exec \"$0\" " + answer, program}, {.directory = folder.path()});
        if (c.reason.empty()) {
          // Without a word, as when the reader of any other output leaves.
          EXPECT_EQ(result.status, 128 + SIGPIPE);
          EXPECT_EQ(result.err, "");
        } else {
          EXPECT_EQ(result.status, 1);
          EXPECT_EQ(result.err, name + ": standard output: " + c.reason + "\n");
        }
      }
      // And a standard output that takes them: success.
      const testkit::RunResult fine = testkit::run({program, answer});
      EXPECT_EQ(fine.status, 0);
      EXPECT_NE(fine.out, "");
      EXPECT_EQ(fine.err, "");
    }
  }
}

}  // namespace
