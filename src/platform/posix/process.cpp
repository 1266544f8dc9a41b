// The process set-up over POSIX.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/process.h"

namespace platform {

namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

void prepare_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      closed_at_start[fd] = true;
      // Without O_CLOEXEC: a child started later gets its standard descriptor too.
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  // A console reader that goes away must not end the program: the write just fails.
  std::signal(SIGPIPE, SIG_IGN);
}

bool standard_descriptor_closed(int number) {
  return number >= STDIN_FILENO && number <= STDERR_FILENO && closed_at_start[number];
}

bool error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::vector<std::string> command_line_words(int argc, char* argv[]) { return {argv + 1, argv + argc}; }

}  // namespace platform
