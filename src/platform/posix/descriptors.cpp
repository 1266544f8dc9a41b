// File descriptors over POSIX.
#include "descriptors.h"

#include <cerrno>

#include <fcntl.h>

namespace posix {

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace posix
