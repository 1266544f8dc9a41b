// The process set-up and the command line, over POSIX.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "messages.h"

namespace tools {

void prepare_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> arguments(int argc, char* argv[]) { return {argv + 1, argv + argc}; }

}  // namespace tools
