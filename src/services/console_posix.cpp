// The console writer over POSIX: standard output, one write(2) per text.
#include <cerrno>

#include <unistd.h>

#include "console_writer.h"

namespace services {

// One write(2) in the normal case. A short write to a terminal or pipe is continued so that the
// text is never cut in the middle; any error is dropped, as the console has no failure.
void write_console(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace services
