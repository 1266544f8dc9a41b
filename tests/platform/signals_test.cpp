// The ending signals of the platform layer, each case in a child process that the signal ends.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/ending_signals.h"
#include "platform/signals.h"
#include "tempdir.h"

namespace platform {
namespace {

// Runs body in a child; returns the signal that ended it, or 0 when it exited (or could not run).
int ending_signal_of(const std::function<void(const std::string& file)>& body, const std::string& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    body(file);
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 0;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Some of the signals below end a program with a core dump, which the tests do not want.
void without_core_dumps() {
  const struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// Whether this system delivers signal_number to a program at all: an emulator such as qemu-user
// keeps the last real-time signals for itself, and a program can neither catch nor be ended by
// them there.
bool delivered(int signal_number) {
  return ending_signal_of(
             [signal_number](const std::string&) {
               without_core_dumps();
               std::signal(signal_number, SIG_DFL);
               std::raise(signal_number);
             },
             "") == signal_number;
}

// The signals that end a program unless it catches them, each of which must remove the file
// first: those of a terminal and a session, of kill(1), of timers and of resource limits, and
// the real-time ones (those that the system delivers).
std::vector<int> catchable_ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    if (delivered(signal_number)) signals.push_back(signal_number);
  return signals;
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

// The signal that ended a child that named file for removal and raised signal_number.
int raised_with_file_to_remove(int signal_number, const std::string& file) {
  return ending_signal_of(
      [signal_number](const std::string& named) {
        without_core_dumps();
        remove_file_on_ending_signals();
        if (!set_file_to_remove(named)) ::_exit(3);
        std::raise(signal_number);
      },
      file);
}

TEST(EndingSignals, EachOneRemovesTheNamedFileAndEndsTheProgramAsItself) {
  for (const int signal_number : catchable_ending_signals()) {
    testkit::TempDir dir;
    const std::string file = dir.path(".vimbro-output-0.tmp");
    testkit::write_file(file, "partial");
    EXPECT_EQ(raised_with_file_to_remove(signal_number, file), signal_number) << strsignal(signal_number);
    EXPECT_FALSE(testkit::exists(file)) << strsignal(signal_number);
  }
}

TEST(EndingSignals, ThoseThatEndNoProgramOrAreItsOwnFaultsAreNotCaught) {
  // SIGPIPE is ignored by the programs, which take EPIPE as the reader's leaving; the signals of a
  // fault stay the system's (SIGABRT stands for them: a sanitizer catches SIGSEGV itself). Neither
  // is caught: the file stays.
  for (const int signal_number : {SIGPIPE, SIGABRT}) {
    testkit::TempDir dir;
    const std::string file = dir.path(".vimbro-output-0.tmp");
    testkit::write_file(file, "partial");
    EXPECT_EQ(raised_with_file_to_remove(signal_number, file), signal_number) << strsignal(signal_number);
    EXPECT_TRUE(testkit::exists(file)) << strsignal(signal_number);
  }
}

TEST(EndingSignals, OnesThatTheProgramWasStartedWithIgnoredStayIgnored) {
  // As under nohup (SIGHUP), in a background job of a shell without job control (SIGINT), or after
  // trap '' in a script: the program goes on, and the others still remove the file.
  for (const int ignored : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM}) {
    testkit::TempDir dir;
    const std::string file = dir.path(".vimbro-output-0.tmp");
    const std::string survived = dir.path("survived");
    testkit::write_file(file, "partial");
    const int other = ignored == SIGTERM ? SIGHUP : SIGTERM;
    EXPECT_EQ(ending_signal_of(
                  [&](const std::string& named) {
                    std::signal(ignored, SIG_IGN);
                    remove_file_on_ending_signals();
                    if (!set_file_to_remove(named)) ::_exit(3);
                    std::raise(ignored);
                    testkit::write_file(survived, "");
                    std::raise(other);
                  },
                  file),
              other)
        << strsignal(ignored);
    EXPECT_TRUE(testkit::exists(survived)) << strsignal(ignored);
    EXPECT_FALSE(testkit::exists(file)) << strsignal(ignored);
  }
}

TEST(EndingSignals, EachOneWaitsWhileTheyAreHeld) {
  for (const int signal_number : catchable_ending_signals()) {
    testkit::TempDir dir;
    const std::string file = dir.path(".vimbro-output-0.tmp");
    const std::string survived = dir.path("survived");
    testkit::write_file(file, "partial");
    EXPECT_EQ(ending_signal_of(
                  [&](const std::string& named) {
                    without_core_dumps();
                    remove_file_on_ending_signals();
                    if (!set_file_to_remove(named)) ::_exit(3);
                    {
                      const posix::EndingSignalsHeld held;
                      std::raise(signal_number);
                      testkit::write_file(survived, "");
                      // The file is kept for the parent to see that the signal waited.
                      clear_file_to_remove();
                    }
                    ::_exit(5);
                  },
                  file),
              signal_number)
        << strsignal(signal_number);
    EXPECT_TRUE(testkit::exists(survived)) << strsignal(signal_number);
    EXPECT_TRUE(testkit::exists(file)) << strsignal(signal_number);
  }
}

}  // namespace
}  // namespace platform
