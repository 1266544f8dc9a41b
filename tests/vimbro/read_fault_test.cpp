// A read error injected by strace: the output is left without its end marker and the run fails.
// Needs ptrace, so it carries the label "ptrace".
#include <gtest/gtest.h>

#include <cstdlib>

#include "reference.h"
#include "vimbro_run.h"

namespace vimbro_test {
namespace {

TEST(ReadFault, AFailedReadIsReportedAndTheOutputIsNotFinished) {
  if (std::system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  testkit::TempDir folder;
  const std::string input = testkit::random_bytes(200, 3);
  testkit::write_file(folder.path("in.dat"), input);
  // The first read of in.dat is made by FREAD; the 20th fails, after 19 full groups.
  testkit::RunResult result =
      testkit::run({"strace", "-o", "/dev/null", "-P", folder.path("in.dat"), "-e", "trace=read", "-e",
                    "inject=read:error=EIO:when=20", VIMBRO_BINARY, "in.dat", "out.txt"},
                   {.directory = folder.path()});
  EXPECT_EQ(result.out, opening("in.dat --> out.txt") + ".." + failure("Input File Read Error"));
  EXPECT_EQ(result.status, 1);
  const std::string complete = testkit::reference_encoding("in.dat", input);
  const std::string header_and_19_groups =
      complete.substr(0, complete.find("+++ZQBegin+++") + 15 + 68 + 2 + 8);
  EXPECT_EQ(testkit::read_file(folder.path("out.txt")), header_and_19_groups);
}

}  // namespace
}  // namespace vimbro_test
