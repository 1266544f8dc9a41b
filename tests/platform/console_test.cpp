// The console writer of the platform layer, over POSIX, in a child process each, as it writes the
// process's standard output: a text larger than a pipe takes at once arrives whole, and a reader
// that has gone loses the text without a fault. (A closed standard output: tests/services/.)
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "tempdir.h"

namespace platform {
namespace {

struct ChildRun {
  std::string out;
  int status = -1;
};

// Runs body in a child whose standard output is a pipe that this process reads to its end (or,
// with read_nothing, closes at once); returns what came through and the child's exit status.
ChildRun run_writing_to_pipe(void (*body)(), bool read_nothing = false) {
  ChildRun run;
  int ends[2];
  if (::pipe(ends) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    body();
    ::_exit(0);
  }
  ::close(ends[1]);
  if (read_nothing) ::close(ends[0]);
  char block[4096];
  ssize_t got;
  while (!read_nothing && (got = ::read(ends[0], block, sizeof block)) > 0)
    run.out.append(block, static_cast<std::size_t>(got));
  if (!read_nothing) ::close(ends[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

const std::string& large_text() {
  static const std::string text = testkit::random_bytes(std::size_t{1} << 20, 9);
  return text;
}

TEST(Console, ATextLargerThanAPipeTakesArrivesWhole) {
  const ChildRun run = run_writing_to_pipe([] { write_console(large_text()); });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.size(), large_text().size());
  EXPECT_TRUE(run.out == large_text());
}

// A reader that has gone: the write fails (SIGPIPE ignored, as the programs ignore it), the text
// is dropped and the program goes on; it neither dies nor waits.
TEST(Console, AReaderThatHasGoneLosesTheTextWithoutAFault) {
  const ChildRun run = run_writing_to_pipe(
      [] {
        std::signal(SIGPIPE, SIG_IGN);
        write_console(large_text());
        write_console(".");
        ::_exit(3);
      },
      true);
  EXPECT_EQ(run.status, 3);
}

}  // namespace
}  // namespace platform
