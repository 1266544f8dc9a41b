// The process set-up of the platform layer, in a child process each, as it changes the
// process's standard descriptors and signals.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace platform {
namespace {

// Runs check in a child whose standard descriptor closed (0, 1 or 2, or -1 for none) is closed
// before prepare_process(); returns the child's status: 0 when every check held, else the
// number of the first one that did not.
int in_child(int closed, int (*check)(int closed)) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (closed >= 0) ::close(closed);
    prepare_process();
    ::_exit(check(closed));
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int descriptors_after_set_up(int closed) {
  struct stat null_device;
  if (::stat("/dev/null", &null_device) != 0) return 10;
  for (int fd = 0; fd <= 2; ++fd) {
    if (standard_descriptor_closed(fd) != (fd == closed)) return 1 + fd;
    struct stat status;
    if (::fstat(fd, &status) != 0) return 4 + fd;
    // The closed one is open again, on /dev/null, so that a file opened later does not get it.
    if (fd == closed && status.st_rdev != null_device.st_rdev) return 7 + fd;
  }
  if (standard_descriptor_closed(-1) || standard_descriptor_closed(3)) return 11;
  struct sigaction pipe_action;
  if (::sigaction(SIGPIPE, nullptr, &pipe_action) != 0 || pipe_action.sa_handler != SIG_IGN) return 12;
  return 0;
}

TEST(Process, ClosedStandardDescriptorsAreRememberedAndFilled) {
  for (int closed : {-1, 0, 1, 2})
    EXPECT_EQ(in_child(closed, descriptors_after_set_up), 0) << "closed: " << closed;
}

TEST(Process, CommandLineWordsLeaveOutTheProgramName) {
  char program[] = "vimbro-encode";
  char first[] = "-f";
  char second[] = "a b";
  char* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(command_line_words(3, argv), (std::vector<std::string>{"-f", "a b"}));
  EXPECT_TRUE(command_line_words(1, argv).empty());
}

}  // namespace
}  // namespace platform
