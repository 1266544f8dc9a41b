// vimbro-encode under strace: a read error injected in the middle of a stream, and a file system
// that refuses unnamed files. Needs ptrace, so it carries the label "ptrace".
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include "encode_run.h"
#include "reference.h"

namespace encode_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

bool have_strace() { return std::system("command -v strace > /dev/null 2>&1") == 0; }

TEST(EncodeTraced, AReadErrorInTheMiddleEndsTheStreamWithoutAnEndMarker) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  TempDir folder;
  const std::string bytes = testkit::random_bytes(200000, 2);
  write_file(folder.path("in"), bytes);
  // The third read of the input fails, after two blocks were encoded.
  for (const std::vector<std::string>& output : {std::vector<std::string>{}, {"-o", "out"}}) {
    std::vector<std::string> command = {"strace",
                                        "-o",
                                        "/dev/null",
                                        "-P",
                                        folder.path("in"),
                                        "-e",
                                        "trace=read",
                                        "-e",
                                        "inject=read:error=EIO:when=3",
                                        VIMBRO_ENCODE_BINARY,
                                        "in"};
    command.insert(command.end(), output.begin(), output.end());
    testkit::RunResult result = testkit::run(command, {.directory = folder.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vimbro-encode: in: Input/output error\n");
    if (output.empty()) {
      // Every whole line of the two blocks went out, and nothing after them.
      const std::string complete = testkit::reference_checked("in", bytes);
      EXPECT_EQ(result.out, complete.substr(0, result.out.size()));
      const std::size_t prelude = complete.find("+++ZQFile:");
      EXPECT_EQ(result.out.size(), prelude + 30 + 2 * 65536 / 51 * 70)
          << "the prelude, the header and the whole lines of two blocks";
    } else {
      EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"in"});
    }
  }
}

TEST(EncodeTraced, WhereUnnamedFilesAreRefusedANamedTemporaryServes) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  TempDir folder;
  ::mkdir(folder.path("sub").c_str(), 0755);
  write_file(folder.path("in"), "abcde");
  // Only the open of the folder itself fails, which the encoder names "sub/" (strace matches the
  // name as given): that is the open with O_TMPFILE.
  testkit::RunResult result =
      testkit::run({"strace", "-o", folder.path("trace"), "-P", "sub/", "-e", "trace=openat", "-e",
                    "inject=openat:error=EOPNOTSUPP", VIMBRO_ENCODE_BINARY, "-o", "sub/out", "in"},
                   {.directory = folder.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(read_file(folder.path("trace")).find("O_TMPFILE, 0666) = -1 EOPNOTSUPP"), std::string::npos)
      << "the unnamed file was refused";
  EXPECT_EQ(read_file(folder.path("sub/out")), testkit::reference_checked("in", "abcde"));
  EXPECT_EQ(files_in(folder.path("sub")), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace encode_test
