// Process entry over POSIX: argv's words reach the main procedure, its result becomes the status.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "services.h"
#include "startup_words.h"

namespace services {

namespace {

// A standard descriptor that was closed is opened on /dev/null. Otherwise a file opened later
// would get its number, and console text would land in the output file.
void fill_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

}  // namespace

int START(int argc, char* argv[], MainProcedure main_procedure) {
  fill_standard_descriptors();
  // A console reader that goes away must not end the encoding: the write just fails.
  std::signal(SIGPIPE, SIG_IGN);

  return call_with_words(std::vector<std::string_view>(argv + 1, argv + argc), main_procedure);
}

}  // namespace services
