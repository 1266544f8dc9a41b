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

// Runs vimbro-encode with command lines it must refuse, and compares the message, the status and
// what is left in the folder. Mistakes in the command line end with this hint, while inputs that
// cannot be opened give the bare system error; both have status 2. An output that cannot be
// created has status 1. The help and version texts are the successful runs here, checked by their
// opening words so that the rest may change.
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
      // (A name longer than a header line holds is a case of posix_test.cpp: a Windows command
      // line holds at most 32,767 characters.)
      {{"line\nend"},
       "vimbro-encode: the file name holds a line end; give the header name with -n NAME\n" + kTry},
      {{"-n", "x", "in", "more"}, "vimbro-encode: -n names one file, but 2 are given\n" + kTry},
      {{"in", "-"}, "vimbro-encode: standard input has no name; encode it alone, with -n NAME\n" + kTry},
      {{"in", "line\nend"},
       "vimbro-encode: the file name holds a line end; encode it alone, with -n NAME\n" + kTry},
      {{"-x", "in"}, "vimbro-encode: invalid option -- 'x'\n" + kTry},
      {{"-c", "in"}, "vimbro-encode: invalid option -- 'c'\n" + kTry},
      {{"--nick=x", "in"}, "vimbro-encode: unrecognized option '--nick=x'\n" + kTry},
      {{"--force=yes", "in"}, "vimbro-encode: option '--force' doesn't allow an argument\n" + kTry},
      {{"in", "-n"}, "vimbro-encode: option requires an argument -- 'n'\n" + kTry},
      {{"in", "--na"}, "vimbro-encode: option '--name' requires an argument\n" + kTry},
      {{"--name=", "in"}, "vimbro-encode: the name given with -n is empty\n" + kTry},
      {{"-o", "", "in"}, "vimbro-encode: empty output name\n" + kTry},
      {{"missing"}, "vimbro-encode: missing: No such file or directory\n"},
      {{"-o", "out", "folder"}, "vimbro-encode: folder: Is a directory\n"},
      // (A missing name that is no UTF-8, shown escaped in every locale, is a case of
      // posix_test.cpp: a Windows command line holds UTF-16 alone.)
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
    EXPECT_TRUE(result.out.starts_with("Usage: vimbro-encode [OPTION]... [FILE]...\n")) << result.out;
  }
  // The version of the build, a copyright line and the licence, as the GNU tools print them.
  for (const std::string version : {"--version", "--vers"}) {
    testkit::RunResult result = encode_in(folder, {version});
    EXPECT_EQ(result.status, 0);
    // VIMBRO_VERSION is a string literal joined to its neighbours when compiled, so the test
    // expects the version it was built with.
    EXPECT_TRUE(result.out.starts_with("vimbro-encode (vimbro) " VIMBRO_VERSION "\nCopyright (c) 2026 "))
        << result.out;
    EXPECT_NE(result.out.find("License MIT"), std::string::npos) << result.out;
  }
}

TEST(EncodeFailures, AnOutputInAMissingFolderIsReported) {
  TempDir folder;
  write_file(folder.path("in"), testkit::random_bytes(100000, 1));
  testkit::RunResult result;
  // The input is good and only the destination's folder is missing. The tool does not create
  // folders; it tries to make its new file beside the destination and reports that failure.
  result = encode_in(folder, {"-o", "no/such/folder/out", "in"});
  // The command line was well formed, so the status is 1 and the message has no hint to read the
  // help.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "vimbro-encode: cannot create a file beside no/such/folder/out: No such file or directory\n");
}

}  // namespace
}  // namespace encode_test
