// Every way a run can fail, its message, its exit status, and what it leaves on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "reference.h"
#include "vimbro_run.h"

namespace vimbro_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

class Failures : public ::testing::Test {
 protected:
  Failures() { write_file(folder_.path("in.dat"), "abcdefg"); }
  testkit::RunResult run(std::vector<std::string> words, testkit::RunOptions options = {}) {
    return run_in(folder_, std::move(words), std::move(options));
  }
  std::string expected_output() const { return testkit::reference_encoding("in.dat", "abcdefg"); }
  TempDir folder_;
};

TEST_F(Failures, InputProblemsLeaveTheOutputAlone) {
  ::mkdir(folder_.path("folder").c_str(), 0755);
  write_file(folder_.path("out.txt"), "previous");
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"missing.dat", "Input File not Found"}, {"folder", "Input File not Found"},
      {"in.*", "Input File Open Error"},  // the pattern passes the test, the open takes it literally
      {"in.da?", "Input File Open Error"},     {"in.dat  ", "Input File Open Error"},
  };
  for (const Case& c : cases) {
    testkit::RunResult result = run({c.input, "out.txt"});
    EXPECT_EQ(result.out, opening(c.input + " --> out.txt") + failure(c.message)) << c.input;
    EXPECT_EQ(result.status, 0) << c.input;
    EXPECT_EQ(read_file(folder_.path("out.txt")), "previous") << c.input;
  }
}

TEST_F(Failures, AFileWhoseNameWouldForgeLinesOfTheTextIsNotTaken) {
  // Linux allows a line end in a file name; in the header line it would start lines of its own.
  for (const std::string name : {"x\n+++ZQFile: evil.sh", "a\rb", "tail\r"}) {
    write_file(folder_.path(name), "#!/bin/sh\n");
    testkit::RunResult result = run({name, "out.txt"});
    EXPECT_EQ(result.out, opening(name + " --> out.txt") + failure("Input File Open Error"));
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(testkit::exists(folder_.path("out.txt"))) << "no output is created";
  }
}

TEST_F(Failures, AnOutputThatCannotBeCreatedIsLeftAsItWas) {
  ::mkdir(folder_.path("folder").c_str(), 0755);
  write_file(folder_.path("readonly.txt"), "keep");
  ::chmod(folder_.path("readonly.txt").c_str(), 0444);
  for (const std::string output : {"folder", "missing/out.txt", "readonly.txt", ""}) {
    testkit::RunResult result = run({"in.dat", output});
    EXPECT_EQ(result.out, opening("in.dat --> " + output) + failure("Output File Create Error")) << output;
    EXPECT_EQ(result.status, 0) << output;
  }
  EXPECT_EQ(read_file(folder_.path("readonly.txt")), "keep");
  EXPECT_FALSE(testkit::exists(folder_.path("missing")));
}

TEST_F(Failures, TheInputIsNeverTheOutput) {
  ::link(folder_.path("in.dat").c_str(), folder_.path("hard.dat").c_str());
  ::symlink("in.dat", folder_.path("soft.dat").c_str());
  for (const std::string output : {"in.dat", "./in.dat", "hard.dat", "soft.dat"}) {
    testkit::RunResult result = run({"in.dat", output});
    EXPECT_EQ(result.out, opening("in.dat --> " + output) + failure("Output File Create Error")) << output;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(folder_.path("in.dat")), "abcdefg") << output;
  }
}

TEST_F(Failures, AFullOutputDeviceIsAWriteError) {
  testkit::RunResult result = run({"in.dat", "/dev/full"});
  EXPECT_EQ(result.out, opening("in.dat --> /dev/full") + failure("Output File Write Error"));
  EXPECT_EQ(result.status, 1);
}

TEST_F(Failures, AnOutputToADeviceThatTakesEverythingSucceeds) {
  testkit::RunResult result = run({"in.dat", "/dev/null"});
  EXPECT_EQ(result.out, opening("in.dat --> /dev/null") + ".");
  EXPECT_EQ(result.status, 0);
}

// The console is only for the user: when it cannot be written, the encoding still completes.
TEST_F(Failures, AConsoleThatFailsChangesNothingElse) {
  write_file(folder_.path("big.dat"), testkit::random_bytes(200000, 7));
  const std::string expected = testkit::reference_encoding("big.dat", read_file(folder_.path("big.dat")));
  const std::string consoles[] = {
      // the reader goes away after the first byte
      "\"$0\" big.dat out.txt | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}",
      // standard output closed
      "exec >&-; exec \"$0\" big.dat out.txt",
      // standard output full
      "exec \"$0\" big.dat out.txt > /dev/full",
      // standard input and output closed: the files must not take their numbers
      "exec <&- >&-; exec \"$0\" big.dat out.txt",
  };
  for (const std::string& script : consoles) {
    ::unlink(folder_.path("out.txt").c_str());
    testkit::RunResult result =
        testkit::run({"bash", "-c", script, VIMBRO_BINARY}, {.directory = folder_.path()});
    EXPECT_EQ(result.status, 0) << script;
    EXPECT_EQ(read_file(folder_.path("out.txt")), expected) << script;
  }
}

}  // namespace
}  // namespace vimbro_test
