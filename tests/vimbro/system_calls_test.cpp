// The exact system calls of a small encoding, seen by strace: one read of 3 bytes and one write
// per group, the dot before each line, nothing buffered. Needs ptrace: label "ptrace".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "vimbro_run.h"

namespace vimbro_test {
namespace {

TEST(SystemCalls, ExactSequenceOfASmallEncoding) {
  if (std::system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  testkit::TempDir folder;
  testkit::write_file(folder.path("in.dat"), std::string(52, 'a') + "bcdef");  // 57 bytes
  testkit::RunResult result =
      testkit::run({"strace", "-o", folder.path("trace"), "-e", "trace=openat,read,write", "-e",
                    "signal=none", "-s", "16", VIMBRO_BINARY, "in.dat", "out.txt"},
                   {.directory = folder.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Each call as its kind, the file it went to (in, out or console) and its result.
  std::map<std::string, std::string> file_of = {{"1", "console"}};
  std::istringstream trace(testkit::read_file(folder.path("trace")));
  std::vector<std::string> calls;
  for (std::string line; std::getline(trace, line);) {
    std::size_t result_at = line.rfind("= ");
    if (result_at == std::string::npos) continue;
    std::string value = line.substr(result_at + 2);
    if (line.starts_with("openat(AT_FDCWD, \"in.dat\"")) file_of[value] = "in";
    if (line.starts_with("openat(AT_FDCWD, \"out.txt\"") && value != "-1 EEXIST (File exists)")
      file_of[value] = "out";
    std::size_t open_paren = line.find('('), comma = line.find(", ");
    if (open_paren == std::string::npos || comma == std::string::npos) continue;
    std::string kind = line.substr(0, open_paren), fd = line.substr(open_paren + 1, comma - open_paren - 1);
    if ((kind == "read" || kind == "write") && file_of.count(fd))
      calls.push_back(kind + " " + file_of[fd] + " " + value);
  }
  // From the header on.
  calls.erase(calls.begin(), std::find(calls.begin(), calls.end(), "write out 34"));
  std::vector<std::string> expected = {"write out 34", "write console 1"};
  for (int group = 0; group < 17; ++group) expected.insert(expected.end(), {"read in 3", "write out 4"});
  expected.insert(expected.end(), {"write out 2", "write console 1"});
  for (int group = 0; group < 2; ++group) expected.insert(expected.end(), {"read in 3", "write out 4"});
  expected.insert(expected.end(), {"read in 0", "write out 13"});
  EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace vimbro_test
