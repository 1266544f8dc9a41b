// vimbro-encode's refusals and failures: the message, the status, and nothing left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "encode_run.h"
#include "reference.h"

namespace encode_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

const std::string kTry = "Try 'vimbro-encode --help' for more information.\n";

TEST(EncodeFailures, UsageErrorsAndInputsThatCannotBeOpened) {
  TempDir folder;
  ::mkdir(folder.path("folder").c_str(), 0755);
  write_file(folder.path("in"), "abc");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{}, "vimbro-encode: standard input has no name; give the header name with -n NAME\n" + kTry},
      {{"-"}, "vimbro-encode: standard input has no name; give the header name with -n NAME\n" + kTry},
      {{"-o", "out"},
       "vimbro-encode: standard input has no name; give the header name with -n NAME\n" + kTry},
      {{"-n", "a\rb", "in"},
       "vimbro-encode: the name given with -n holds a line end or a zero byte\n" + kTry},
      {{"-n", "a\nb"}, "vimbro-encode: the name given with -n holds a line end or a zero byte\n" + kTry},
      {{"line\nend"},
       "vimbro-encode: the file name holds a line end; give the header name with -n NAME\n" + kTry},
      {{"in", "more"}, "vimbro-encode: extra operand 'more'\n" + kTry},
      {{"-x", "in"}, "vimbro-encode: invalid option -- 'x'\n" + kTry},
      {{"-c", "in"}, "vimbro-encode: invalid option -- 'c'\n" + kTry},
      {{"--name=x", "in"}, "vimbro-encode: unrecognized option '--name=x'\n" + kTry},
      {{"in", "-n"}, "vimbro-encode: option requires an argument -- 'n'\n" + kTry},
      {{"-o", "", "in"}, "vimbro-encode: empty output name\n" + kTry},
      {{"missing"}, "vimbro-encode: missing: No such file or directory\n"},
      {{"-o", "out", "folder"}, "vimbro-encode: folder: Is a directory\n"},
      {{"-n", "x", "no\x1b[2Jsuch"}, "vimbro-encode: no\\x1b[2Jsuch: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    testkit::RunResult result = encode_in(folder, c.arguments);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "") << c.err;
  }
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"folder", "in"}));
}

TEST(EncodeFailures, HelpAndVersion) {
  TempDir folder;
  for (const std::string help : {"-h", "--help"}) {
    testkit::RunResult result = encode_in(folder, {help});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: vimbro-encode [-n NAME] [-o OUTPUT] [-f] [FILE]\n"))
        << result.out;
  }
  EXPECT_EQ(encode_in(folder, {"--version"}).out, "vimbro-encode 2.0\n");
}

TEST(EncodeFailures, AFullOutputIsReported) {
  TempDir folder;
  write_file(folder.path("in"), testkit::random_bytes(100000, 1));
  testkit::RunResult result = encode_in(folder, {"in"}, {.stdout_path = "/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: standard output: No space left on device\n");
  result = encode_in(folder, {"-o", "/dev/full", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: /dev/full: No space left on device\n");
  result = encode_in(folder, {"-o", "no/such/folder/out", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "vimbro-encode: cannot create a file beside no/such/folder/out: No such file or directory\n");
}

TEST(EncodeFailures, AReadErrorLeavesNoFile) {
  TempDir folder;
  // Reading a process's memory from address 0 fails with EIO.
  testkit::RunResult result = encode_in(folder, {"-o", "out", "/proc/self/mem"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: /proc/self/mem: Input/output error\n");
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
  result = encode_in(folder, {"-n", "x"}, {.stdin_path = "/proc/self/mem"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: standard input: Input/output error\n");
  EXPECT_EQ(result.out.find("+++ZQEnd+++"), std::string::npos);
}

TEST(EncodeFailures, KilledWhileReadingAnEndlessPipeItLeavesNoFile) {
  TempDir folder;
  // The output is written unnamed: SIGKILL, which no program can catch, leaves nothing.
  // It is killed once its unnamed file holds something (waiting at most 10 s for that).
  testkit::RunResult result = shell_in(folder,
                                       "\"$ENCODE\" -n endless -o out < <(yes) & pid=$!; size=0; "
                                       "for i in $(seq 100); do sleep 0.1; "
                                       "size=$(stat -L -c %s /proc/$pid/fd/3 2> /dev/null || echo 0); "
                                       "[ \"$size\" -gt 1000 ] && break; done; "
                                       "kill -KILL $pid; wait $pid; echo \"$? $size\"");
  std::istringstream said(result.out);
  int status = 0;
  long long written = 0;
  said >> status >> written;
  EXPECT_EQ(status, 128 + SIGKILL) << result.out << result.err;
  EXPECT_GT(written, 1000) << "the encoder was writing when it was killed";
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace encode_test
