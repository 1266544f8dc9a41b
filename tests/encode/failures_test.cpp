// vimbro-encode's refusals and failures: the message, the status, and nothing left behind.
#include <gtest/gtest.h>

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
  testkit::make_folder(folder.path("folder"));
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
      {{"-n", "a\rb", "in"}, "vimbro-encode: the name given with -n holds a line end\n" + kTry},
      {{"-n", "a\nb"}, "vimbro-encode: the name given with -n holds a line end\n" + kTry},
      // The receiver would have nothing to name the file by, or a header line it cannot read.
      {{"-n", "", "in"}, "vimbro-encode: the name given with -n is empty\n" + kTry},
      {{"-n", " \t ", "in"}, "vimbro-encode: the name given with -n holds only blanks\n" + kTry},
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
      {{"-n", "x", "no\xc3\xa9such"}, "vimbro-encode: no\\xc3\\xa9such: No such file or directory\n"},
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

TEST(EncodeFailures, AnOutputInAMissingFolderIsReported) {
  TempDir folder;
  write_file(folder.path("in"), testkit::random_bytes(100000, 1));
  testkit::RunResult result;
  result = encode_in(folder, {"-o", "no/such/folder/out", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "vimbro-encode: cannot create a file beside no/such/folder/out: No such file or directory\n");
}

}  // namespace
}  // namespace encode_test
