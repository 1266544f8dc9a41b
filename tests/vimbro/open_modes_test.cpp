// How vimbro opens its output, seen by strace: a regular file, new or existing, for reading and
// writing, as always; a FIFO for writing alone, so that vimbro is no reader of its own output.
// Needs ptrace: label "ptrace".
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "vimbro_run.h"

namespace vimbro_test {
namespace {

// The openat calls of vimbro's run that name out, as "FLAGS = RESULT" without the descriptor.
std::vector<std::string> opens_of_output(const testkit::TempDir& folder, const std::string& script) {
  testkit::run({"bash", "-c", script, VIMBRO_BINARY}, {.directory = folder.path()});
  std::istringstream trace(testkit::read_file(folder.path("trace")));
  std::vector<std::string> opens;
  for (std::string line; std::getline(trace, line);) {
    if (!line.starts_with("openat(AT_FDCWD, \"out\", ")) continue;
    std::string flags = line.substr(line.find(", ") + 9);
    flags = flags.substr(0, flags.find_first_of(",)"));
    const std::string result = line.substr(line.rfind("= ") + 2);
    opens.push_back(flags + (result.starts_with("-1") ? " = " + result : " = fd"));
  }
  return opens;
}

TEST(OpenModes, RegularFilesAsEverAndFifosWriteOnly) {
  if (std::system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  testkit::TempDir folder;
  testkit::write_file(folder.path("in.dat"), "abcdefg");
  const std::string traced = "strace -o trace -e trace=openat \"$0\" in.dat out > /dev/null";
  EXPECT_EQ(opens_of_output(folder, traced),
            (std::vector<std::string>{"O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC = fd"}));
  EXPECT_EQ(opens_of_output(folder, traced),
            (std::vector<std::string>{"O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC = -1 EEXIST (File exists)",
                                      "O_RDWR|O_CLOEXEC = fd"}));
  testkit::remove_file(folder.path("out"));
  EXPECT_EQ(
      opens_of_output(folder, "mkfifo out && { cat out > /dev/null & } && timeout 30 " + traced + "; wait"),
      (std::vector<std::string>{"O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC = -1 EEXIST (File exists)",
                                "O_RDWR|O_CLOEXEC = fd", "O_WRONLY|O_CLOEXEC = fd",
                                "O_WRONLY|O_NONBLOCK|O_CLOEXEC = fd"}));
}

}  // namespace
}  // namespace vimbro_test
