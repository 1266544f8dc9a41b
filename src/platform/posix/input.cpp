// Reading an input over POSIX: one read(2) per call.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/input.h"
#include "platform/posix/descriptors.h"
#include "platform/process.h"

namespace platform {

namespace {

int fd_of(std::intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

int Input::open(const std::string& name) {
  close();
  if (name == "-") {
    if (standard_descriptor_closed(STDIN_FILENO)) return EBADF;
    handle_ = STDIN_FILENO;
  } else {
    handle_ = posix::open_retrying(name.c_str(), O_RDONLY);
    if (handle_ < 0) return errno;
    owned_ = true;
  }
  struct stat status;
  if (::fstat(fd_of(handle_), &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
  // Read from start to end: the system may read further ahead (a pipe ignores it).
  ::posix_fadvise(fd_of(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

Read Input::read(char* data, std::size_t size) const {
  if (handle_ < 0) return {0, EBADF};
  const ssize_t got = posix::read_retrying(fd_of(handle_), data, size);
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

void Input::close() {
  if (owned_) ::close(fd_of(handle_));
  handle_ = -1;
  owned_ = false;
}

}  // namespace platform
