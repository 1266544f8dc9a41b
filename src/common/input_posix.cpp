// Block reads over POSIX.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"
#include "messages.h"
#include "platform/posix/descriptors.h"
#include "platform/process.h"

namespace tools {

namespace {

int fd_of(std::intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

BlockReader::~BlockReader() {
  if (owned_) ::close(fd_of(fd_));
}

int BlockReader::open(const std::string& name) {
  if (name == "-") {
    if (platform::standard_descriptor_closed(STDIN_FILENO)) return EBADF;
    fd_ = STDIN_FILENO;
  } else {
    fd_ = posix::open_retrying(name.c_str(), O_RDONLY);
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
  const ssize_t got = posix::read_retrying(fd_of(fd_), block_.data(), block_.size());
  if (got < 0) {
    error_ = errno;
    return {};
  }
  return {block_.data(), static_cast<std::size_t>(got)};
}

}  // namespace tools
