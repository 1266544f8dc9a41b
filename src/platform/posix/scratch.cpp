// The scratch file over Linux: O_TMPFILE in the folder for temporary files, or where a file
// system refuses it a file made by mkstemp(3) and unlinked at once; pread(2) and pwrite(2).
#include "platform/scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/descriptors.h"

namespace platform {

namespace {

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

}  // namespace

int ScratchFile::create() {
  close();
  const std::string folder = temporary_folder();
  int fd = posix::open_retrying(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/.vimbro-scratch-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return errno;
  handle_ = fd;
  return 0;
}

// Not const: it writes the file, though not the handle.
// NOLINTNEXTLINE(readability-make-member-function-const)
int ScratchFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  if (!is_open()) return EBADF;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(static_cast<int>(handle_), bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

int ScratchFile::read_at(std::uint64_t offset, void* data, std::size_t size) const {
  if (!is_open()) return EBADF;
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::pread(static_cast<int>(handle_), bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) {
      std::memset(bytes, 0, size);  // past the end
      return 0;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return 0;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
int ScratchFile::clear() {
  if (!is_open()) return EBADF;
  return ::ftruncate(static_cast<int>(handle_), 0) == 0 ? 0 : errno;
}

void ScratchFile::close() {
  if (is_open()) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

}  // namespace platform
