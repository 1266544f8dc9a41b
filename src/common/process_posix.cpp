// The process set-up and the command line, over POSIX.
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "messages.h"

namespace tools {

namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

void prepare_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      closed_at_start[fd] = true;
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

bool standard_descriptor_closed(int number) {
  return number >= STDIN_FILENO && number <= STDERR_FILENO && closed_at_start[number];
}

bool error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void end_as_broken_pipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  std::raise(SIGPIPE);
  // Only a parent that made SIGPIPE ignored for good gets here.
  std::_Exit(1);
}

std::vector<std::string> arguments(int argc, char* argv[]) { return {argv + 1, argv + argc}; }

}  // namespace tools
