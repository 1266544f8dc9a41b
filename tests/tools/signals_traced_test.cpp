// The ending signals where the output has a temporary name, as on a file system without unnamed
// files (strace refuses O_TMPFILE): every signal that ends a tool and can be caught removes the
// temporary first, and the tool ends as that signal ends it. Needs ptrace: label "ptrace".
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "reference.h"
#include "started_tool.h"
#include "tempdir.h"

namespace tools_test {
namespace {

using testkit::files_in;
using testkit::TempDir;

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

TEST(EndingSignalsTraced, WithoutUnnamedFilesEachRemovesTheTemporaryAndEndsTheToolAsItself) {
  const std::string strace = strace_path();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::string bytes = testkit::random_bytes(1000, 5);
  const std::string text = testkit::reference_encoding("x", bytes);
  struct Tool {
    const char* what;
    std::vector<std::string> arguments;  // write to sub/out
    std::string first_part;              // after which the output is open, and more is awaited
  };
  const Tool tools[] = {
      {"vimbro-encode", {VIMBRO_ENCODE_BINARY, "-n", "x", "-o", "sub/out"}, bytes.substr(0, 600)},
      {"vimbro-decode", {VIMBRO_DECODE_BINARY, "-o", "sub/out"}, text.substr(0, 300)},
  };
  const int signals[] = {SIGHUP,  SIGINT,    SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2,
                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGRTMIN};
  for (const Tool& tool : tools) {
    for (const int signal_number : signals) {
      SCOPED_TRACE(std::string(tool.what) + ", " + strsignal(signal_number));
      TempDir folder;
      ASSERT_EQ(::mkdir(folder.path("sub").c_str(), 0755), 0);
      // Only the open of the folder itself fails, which the tools name "sub/": that is the open
      // with O_TMPFILE.
      std::vector<std::string> argv = {strace,         "-o",   folder.path("trace"),
                                       "-P",           "sub/", "-e",
                                       "trace=openat", "-e",   "inject=openat:error=EOPNOTSUPP"};
      argv.insert(argv.end(), tool.arguments.begin(), tool.arguments.end());
      StartedTool traced(argv, folder.path(), {});
      ASSERT_TRUE(traced.started());
      ASSERT_TRUE(traced.feed(tool.first_part));
      // The temporary is there, beside its destination.
      ASSERT_TRUE(StartedTool::eventually([&] { return files_in(folder.path("sub")).size() == 1; }));
      const std::vector<std::string> there = files_in(folder.path("sub"));
      EXPECT_TRUE(there[0].starts_with(".vimbro-output-")) << there[0];
      const std::vector<pid_t> children = children_of(traced.pid());
      ASSERT_EQ(children.size(), 1u);
      ASSERT_EQ(::kill(children[0], signal_number), 0);
      // strace ends as the program it traced ended.
      EXPECT_EQ(traced.finish(), 128 + signal_number) << traced.err();
      EXPECT_EQ(files_in(folder.path("sub")), std::vector<std::string>{});
      EXPECT_NE(testkit::read_file(folder.path("trace")).find("O_TMPFILE, 0666) = -1 EOPNOTSUPP"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tools_test
