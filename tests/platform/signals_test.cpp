// The ending signals of the platform layer, each case in a child process that the signal ends.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/ending_signals.h"
#include "platform/signals.h"
#include "tempdir.h"

namespace platform {
namespace {

// Runs body in a child; returns the signal that ended it, or 0 when it exited (or could not run).
int ending_signal_of(void (*body)(const std::string& file), const std::string& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    body(file);
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 0;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(EndingSignals, RemoveTheNamedFileAndStillEndTheProgram) {
  struct Case {
    const char* what;
    void (*body)(const std::string& file);
    int signal_number;
    bool file_left;
  };
  const Case cases[] = {
      {"SIGTERM removes the named file",
       [](const std::string& file) {
         remove_file_on_ending_signals();
         if (!set_file_to_remove(file)) ::_exit(3);
         std::raise(SIGTERM);
       },
       SIGTERM, false},
      {"SIGINT",
       [](const std::string& file) {
         remove_file_on_ending_signals();
         if (!set_file_to_remove(file)) ::_exit(3);
         std::raise(SIGINT);
       },
       SIGINT, false},
      {"SIGHUP",
       [](const std::string& file) {
         remove_file_on_ending_signals();
         if (!set_file_to_remove(file)) ::_exit(3);
         std::raise(SIGHUP);
       },
       SIGHUP, false},
      {"a cleared name is not removed",
       [](const std::string& file) {
         remove_file_on_ending_signals();
         if (!set_file_to_remove(file)) ::_exit(3);
         clear_file_to_remove();
         std::raise(SIGTERM);
       },
       SIGTERM, true},
      {"a name too long for the buffer is refused and replaces the one before",
       [](const std::string& file) {
         remove_file_on_ending_signals();
         if (!set_file_to_remove(file)) ::_exit(3);
         if (set_file_to_remove(std::string(PATH_MAX + 64, 'x'))) ::_exit(4);
         std::raise(SIGTERM);
       },
       SIGTERM, true},
      {"held signals wait until the hold ends",
       [](const std::string& file) {
         remove_file_on_ending_signals();
         if (!set_file_to_remove(file)) ::_exit(3);
         {
           const posix::EndingSignalsHeld held;
           std::raise(SIGTERM);
           // Still here: the file is kept for the parent to see that the signal waited.
           clear_file_to_remove();
         }
         ::_exit(5);
       },
       SIGTERM, true},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    const std::string file = dir.path(".vimbro-output-0.tmp");
    testkit::write_file(file, "partial");
    EXPECT_EQ(ending_signal_of(c.body, file), c.signal_number) << c.what;
    EXPECT_EQ(testkit::exists(file), c.file_left) << c.what;
  }
}

}  // namespace
}  // namespace platform
