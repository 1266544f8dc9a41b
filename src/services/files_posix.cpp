// File operations over POSIX: each is one request to the operating system, with no buffer.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "outcome.h"
#include "platform/posix/descriptors.h"
#include "services.h"

namespace services {

namespace {

// A byte string with a zero byte in it would name a different file, so it names none.
std::optional<std::string> path_of(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

int fd_of(Handle handle) { return static_cast<int>(handle); }

// Closes fd while keeping the errno that explains why it is being given up.
Handle give_up(int fd, int error) {
  ::close(fd);
  return fail(kFailed, error);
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
Handle write_only(int read_write, const std::string& path, const struct stat& status) {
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
  return succeed(writer);
}

}  // namespace

Handle FOPEN(std::string_view name, std::optional<int> mode) {
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int access_mode = mode.value_or(0);
  if (access_mode < 0 || access_mode > 2) return fail(kFailed, EINVAL);
  auto path = path_of(name);
  if (!path) return fail(kFailed, ENOENT);

  int fd = posix::open_retrying(path->c_str(), kAccess[access_mode]);
  if (fd < 0) return fail(kFailed, errno);
  // Linux opens a directory for reading; a directory is no file to read.
  struct stat status;
  if (::fstat(fd, &status) != 0) return give_up(fd, errno);
  if (S_ISDIR(status.st_mode)) return give_up(fd, EISDIR);
  return succeed(fd);
}

Handle FCREATE(std::string_view name, std::optional<int> attribute) {
  if (attribute.value_or(0) != 0) return fail(kFailed, EINVAL);
  auto path = path_of(name);
  if (!path) return fail(kFailed, ENOENT);

  int fd = posix::open_retrying(path->c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) return succeed(fd);
  if (errno != EEXIST) return fail(kFailed, errno);

  // An existing file is opened without O_TRUNC, so that a refusal leaves it as it was: root may
  // write to a read-only file, so the read-only mark is checked here and not by the kernel.
  fd = posix::open_retrying(path->c_str(), O_RDWR);
  if (fd < 0) return fail(kFailed, errno);
  struct stat status;
  if (::fstat(fd, &status) != 0) return give_up(fd, errno);
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return give_up(fd, EACCES);
  // Devices such as /dev/null cannot be cut and need not be; they and pipes are only written.
  if (!S_ISREG(status.st_mode)) return write_only(fd, *path, status);
  if (::ftruncate(fd, 0) != 0) return give_up(fd, errno);
  return succeed(fd);
}

std::size_t FREAD(Handle handle, std::span<char> buffer, std::size_t count) {
  if (count > buffer.size() + 1) return fail(std::size_t{0}, EINVAL);
  // With count one beyond the buffer, the extra byte lands in a scratch byte: still one request.
  char scratch = 0;
  iovec parts[2] = {{buffer.data(), count <= buffer.size() ? count : buffer.size()},
                    {&scratch, count > buffer.size() ? std::size_t{1} : std::size_t{0}}};
  ssize_t got;
  if (count <= buffer.size()) {
    got = posix::read_retrying(fd_of(handle), buffer.data(), count);
  } else {
    do {
      got = ::readv(fd_of(handle), parts, 2);
    } while (got < 0 && errno == EINTR);
  }
  if (got < 0) return fail(std::size_t{0}, errno);
  return succeed(static_cast<std::size_t>(got));
}

std::size_t FWRITE(Handle handle, std::string_view text, std::optional<std::size_t> count) {
  std::size_t length = count ? std::min(*count, text.size()) : text.size();
  const ssize_t written = posix::write_retrying(fd_of(handle), text.data(), length);
  if (written < 0) return fail(std::size_t{0}, errno);
  if (static_cast<std::size_t>(written) < length) return fail(static_cast<std::size_t>(written), ENOSPC);
  return succeed(static_cast<std::size_t>(written));
}

bool FCLOSE(std::optional<Handle> handle) {
  if (!handle || *handle < 0) return fail(false, EBADF);
  // Not retried on EINTR: Linux has released the descriptor by then, and a second close could
  // hit a descriptor opened meanwhile.
  if (::close(fd_of(*handle)) != 0) return fail(false, errno);
  return succeed(true);
}

int FERROR() { return last_error; }

bool FSAME(Handle handle, std::string_view name) {
  auto path = path_of(name);
  struct stat open_file;
  struct stat named_file;
  if (!path || ::fstat(fd_of(handle), &open_file) != 0 || ::stat(path->c_str(), &named_file) != 0)
    return false;
  return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

}  // namespace services
