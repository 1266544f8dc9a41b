// File descriptors over POSIX.
#include "descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace posix {

// The flag O_CLOEXEC goes in with the open itself, so no moment exists in which a child could
// inherit the descriptor. The mode counts only when flags can create a file.
int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // If 4 of 10 bytes are taken, the next pass asks for the remaining 6.
    const ssize_t written = write_retrying(fd, data, size);
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace posix
