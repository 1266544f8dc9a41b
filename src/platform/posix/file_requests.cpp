// The classic program's file requests over POSIX: each is one request to the system, with no
// buffer.
#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/file_requests.h"
#include "platform/posix/descriptors.h"

namespace platform {

const int kInvalidArgumentError = EINVAL;
const int kBadHandleError = EBADF;
const int kDiskFullError = ENOSPC;

namespace {

// A byte string with a zero byte in it would name a different file, so it names none.
std::optional<std::string> path_of(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

int fd_of(FileHandle handle) { return static_cast<int>(handle); }

RequestResult<FileHandle> opened(int fd) { return {fd, 0}; }

RequestResult<FileHandle> refused(int error) { return {kNoFile, error}; }

// Closes fd while keeping the errno that explains why it is being given up.
RequestResult<FileHandle> give_up(int fd, int error) {
  ::close(fd);
  return refused(error);
}

// Whether fd is a FIFO with a name in a file system, which a reader may open later; a pipe
// reached through /dev/stdout has no name, and its reader, once gone, never comes back.
bool is_named_fifo(int fd) {
  struct statfs system;
  return ::fstatfs(fd, &system) == 0 && system.f_type != PIPEFS_MAGIC;
}

// An existing device or pipe, open as read_write, is opened anew for writing alone: a process
// that holds a pipe open for reading is a reader of its own output, whose writes then never fail
// when the real reader leaves. The new descriptor is opened before the old one is closed, so that
// the pipe never loses its last writer on the way (its reader would take that for the end). A
// named FIFO without a reader is then waited for, as every writer that opens one waits.
RequestResult<FileHandle> write_only(int read_write, const std::string& path, const struct stat& status) {
  const int writer = posix::open_retrying(path.c_str(), O_WRONLY);
  if (writer < 0) return give_up(read_write, errno);
  ::close(read_write);
  if (S_ISFIFO(status.st_mode) && is_named_fifo(writer)) {
    const int probe = posix::open_retrying(path.c_str(), O_WRONLY | O_NONBLOCK);
    // ENXIO: no reader yet; a blocking open returns when one has come.
    const int waited = probe >= 0       ? probe
                       : errno == ENXIO ? posix::open_retrying(path.c_str(), O_WRONLY)
                                        : -1;
    if (waited < 0) return give_up(writer, errno);
    ::close(waited);
  }
  return opened(writer);
}

}  // namespace

RequestResult<FileHandle> open_existing(std::string_view name, Access access) {
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  const auto path = path_of(name);
  if (!path) return refused(ENOENT);

  const int fd = posix::open_retrying(path->c_str(), kFlags[static_cast<int>(access)]);
  if (fd < 0) return refused(errno);
  // Linux opens a directory for reading; a directory is no file to read.
  struct stat status;
  if (::fstat(fd, &status) != 0) return give_up(fd, errno);
  if (S_ISDIR(status.st_mode)) return give_up(fd, EISDIR);
  return opened(fd);
}

RequestResult<FileHandle> create_or_empty(std::string_view name) {
  const auto path = path_of(name);
  if (!path) return refused(ENOENT);

  int fd = posix::open_retrying(path->c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) return opened(fd);
  if (errno != EEXIST) return refused(errno);

  // An existing file is opened without O_TRUNC, so that a refusal leaves it as it was: root may
  // write to a read-only file, so the read-only mark is checked here and not by the kernel.
  fd = posix::open_retrying(path->c_str(), O_RDWR);
  if (fd < 0) return refused(errno);
  struct stat status;
  if (::fstat(fd, &status) != 0) return give_up(fd, errno);
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return give_up(fd, EACCES);
  // Devices such as /dev/null cannot be cut and need not be; they and pipes are only written.
  if (!S_ISREG(status.st_mode)) return write_only(fd, *path, status);
  if (::ftruncate(fd, 0) != 0) return give_up(fd, errno);
  return opened(fd);
}

RequestResult<std::size_t> read_once(FileHandle handle, std::span<char> buffer, std::size_t count) {
  if (count > buffer.size() + 1) return {0, EINVAL};
  ssize_t got;
  if (count <= buffer.size()) {
    got = posix::read_retrying(fd_of(handle), buffer.data(), count);
  } else {
    // The byte beyond the buffer lands in a scratch byte: still one request.
    char scratch = 0;
    iovec parts[2] = {{buffer.data(), buffer.size()}, {&scratch, 1}};
    do {
      got = ::readv(fd_of(handle), parts, 2);
    } while (got < 0 && errno == EINTR);
  }
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

RequestResult<std::size_t> write_once(FileHandle handle, std::string_view bytes) {
  const ssize_t written = posix::write_retrying(fd_of(handle), bytes.data(), bytes.size());
  if (written < 0) return {0, errno};
  return {static_cast<std::size_t>(written), 0};
}

RequestResult<bool> close_file(FileHandle handle) {
  if (handle < 0) return {false, EBADF};
  // Not retried on EINTR: Linux has released the descriptor by then, and a second close could
  // hit a descriptor opened meanwhile.
  if (::close(fd_of(handle)) != 0) return {false, errno};
  return {true, 0};
}

bool is_same_file(FileHandle handle, std::string_view name) {
  const auto path = path_of(name);
  struct stat open_file;
  struct stat named_file;
  if (!path || ::fstat(fd_of(handle), &open_file) != 0 || ::stat(path->c_str(), &named_file) != 0)
    return false;
  return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

}  // namespace platform
