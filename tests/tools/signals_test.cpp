// The ending signals end to end: both tools, started as nohup, a shell's background job or its
// trap '' start them, keep ignoring what they were started with ignored, and still end, leaving
// no file, by the signals they were not.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "reference.h"
#include "started_tool.h"
#include "tempdir.h"

namespace tools_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;

// A tool's run, its input in two parts, with signals sent between them.
struct Tool {
  const char* what;
  std::vector<std::string> argv;  // writes to the file "out"
  std::string first_part;         // after which the tool waits for more, its output open or about to be
  std::string second_part;
  std::string output;  // what out holds after a whole run
};

std::vector<Tool> tools() {
  const std::string bytes = testkit::random_bytes(1000, 3);
  const std::string text = testkit::reference_checked("x", bytes);
  return {
      {"vimbro-encode",
       {VIMBRO_ENCODE_BINARY, "-n", "x", "-o", "out"},
       bytes.substr(0, 600),
       bytes.substr(600),
       text},
      {"vimbro-decode", {VIMBRO_DECODE_BINARY, "-o", "out"}, text.substr(0, 300), text.substr(300), bytes},
  };
}

TEST(EndingSignals, ThoseTheToolsWereStartedWithIgnoredStayIgnored) {
  struct Case {
    const char* what;
    std::vector<int> ignored;
  };
  const Case cases[] = {
      {"nohup", {SIGHUP}},
      {"a background job of a shell without job control", {SIGINT, SIGQUIT}},
      {"trap '' on every signal of a terminal and of kill", {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM}},
  };
  for (const Tool& tool : tools()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool.what) + ", " + c.what);
      TempDir folder;
      StartedTool started(tool.argv, folder.path(), c.ignored);
      ASSERT_TRUE(started.started());
      ASSERT_TRUE(started.feed(tool.first_part));
      for (const int signal_number : c.ignored) ASSERT_EQ(::kill(started.pid(), signal_number), 0);
      // Still there: it reads the rest and writes the whole file.
      EXPECT_TRUE(started.feed(tool.second_part));
      EXPECT_EQ(started.finish(), 0) << started.err();
      EXPECT_EQ(started.err(), "");
      EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"out"});
      EXPECT_TRUE(read_file(folder.path("out")) == tool.output);
    }
  }
}

TEST(EndingSignals, TheOthersStillEndTheToolsAsThemselvesAndLeaveNoFile) {
  struct Case {
    std::vector<int> ignored;
    int sent;
  };
  const Case cases[] = {
      {{}, SIGINT}, {{SIGHUP}, SIGTERM}, {{SIGINT}, SIGHUP}, {{SIGHUP, SIGINT}, SIGUSR1}, {{}, SIGXFSZ},
  };
  for (const Tool& tool : tools()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool.what) + ", " + strsignal(c.sent));
      TempDir folder;
      StartedTool started(tool.argv, folder.path(), c.ignored);
      ASSERT_TRUE(started.started());
      ASSERT_TRUE(started.feed(tool.first_part));
      ASSERT_EQ(::kill(started.pid(), c.sent), 0);
      EXPECT_EQ(started.finish(), 128 + c.sent) << started.err();
      EXPECT_EQ(started.err(), "");
      EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tools_test
