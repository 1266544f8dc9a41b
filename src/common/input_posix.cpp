// Block reads over POSIX, EINTR retried.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"

namespace tools {

namespace {

int fd_of(std::intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

BlockReader::~BlockReader() {
  if (owned_) ::close(fd_of(fd_));
}

int BlockReader::open(const std::string& name) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
  } else {
    int fd;
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    fd_ = fd;
    if (fd_ < 0) return errno;
    owned_ = true;
  }
  struct stat status;
  if (::fstat(fd_of(fd_), &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
  // Read from start to end: the system may read further ahead (a pipe ignores it).
  ::posix_fadvise(fd_of(fd_), 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

std::string_view BlockReader::next() {
  ssize_t got;
  do {
    got = ::read(fd_of(fd_), block_.data(), block_.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error_ = errno;
    return {};
  }
  return {block_.data(), static_cast<std::size_t>(got)};
}

}  // namespace tools
