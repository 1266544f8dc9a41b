// The destinations over Linux: a stream by open(2); an unnamed file by O_TMPFILE, named by
// linkat(2); a temporary file named at random, moved into place by renameat2(2).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/destinations.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/ending_signals.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace platform {

namespace {

int fd_of(std::intptr_t fd) { return static_cast<int>(fd); }

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name in folder that is not in use yet, by attempt(name) returning 0 or EEXIST.
template <typename Attempt>
int with_temporary_name(const std::string& folder, const char* kind, std::string& name, Attempt attempt) {
  std::random_device entropy;
  int error = EEXIST;
  for (int tries = 0; tries < 100 && (error == EEXIST || error == EINTR); ++tries) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    name = folder + ".vimbro-" + kind + "-" + suffix + ".tmp";
    error = attempt(name);
  }
  if (error != 0) name.clear();
  return error;
}

// Moves temporary onto destination, failing with EEXIST when something is there already.
int rename_without_replacing(const std::string& temporary, const std::string& destination) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: link(2) refuses an existing name too.
  if (::link(temporary.c_str(), destination.c_str()) != 0) return errno;
  ::unlink(temporary.c_str());
  return 0;
}

// Gives the unnamed file open as fd the name destination; linkat never replaces a name.
int link_unnamed(int fd, const std::string& destination) {
  // Through /proc any user may link the file; AT_EMPTY_PATH needs a privilege.
  const std::string by_number = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, by_number.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return error;
  return ::linkat(fd, "", AT_FDCWD, destination.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The errors with which a file system or an older kernel refuses O_TMPFILE.
bool refuses_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A temporary name beside destination is at most 64 bytes longer, and must fit what an ending
// signal removes (platform/signals.h).
bool too_long_for_a_temporary_name(const std::string& destination) { return destination.size() > PATH_MAX; }

}  // namespace

int Destination::write(const char* data, std::size_t size) {
  return is_open() ? posix::write_fully(fd_of(handle_), data, size) : EBADF;
}

int Stream::open(const std::string& name) {
  abandon();
  if (name == "-") {
    if (standard_descriptor_closed(STDOUT_FILENO)) return EBADF;
    handle_ = STDOUT_FILENO;
    return 0;
  }
  const int fd = posix::open_retrying(name.c_str(), O_WRONLY | O_NOCTTY);
  if (fd < 0) return errno;
  handle_ = fd;
  owned_ = true;
  return 0;
}

int Stream::commit() {
  if (!is_open()) return EBADF;
  const int error = owned_ && ::close(fd_of(handle_)) != 0 ? errno : 0;
  handle_ = kClosed;
  owned_ = false;
  return error;
}

void Stream::abandon() {
  if (owned_) ::close(fd_of(handle_));
  handle_ = kClosed;
  owned_ = false;
}

int UnnamedFile::create(const std::string& destination, bool replace) {
  abandon();
  if (too_long_for_a_temporary_name(destination)) return ENAMETOOLONG;
  const std::string folder = folder_of(destination);
  const int fd = posix::open_retrying(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
  if (fd < 0) return refuses_unnamed_files(errno) ? EOPNOTSUPP : errno;
  handle_ = fd;
  destination_ = destination;
  replace_ = replace;
  return 0;
}

// The file gets its name while it is still open; without replace straight away, with replace
// under a temporary name that is then renamed over the destination.
//
// Between the link and the rename the file has its temporary name: the signals that the program
// catches wait until both are done, so that only SIGKILL, in the instant between two system
// calls, can leave that name behind.
int UnnamedFile::commit() {
  if (!is_open()) return EBADF;
  const int fd = fd_of(handle_);
  // A close can be the first report of a failed write (NFS, quotas), and every close asks the
  // file system for it: closing a duplicate checks before the file has a name.
  int error = 0;
  const int duplicate = ::dup(fd);
  if (duplicate < 0 || ::close(duplicate) != 0) error = errno;
  if (error == 0 && !replace_) error = link_unnamed(fd, destination_);
  if (error == 0 && replace_) {
    const posix::EndingSignalsHeld held;
    std::string linked;
    error = with_temporary_name(folder_of(destination_), "link", linked,
                                [&](const std::string& name) { return link_unnamed(fd, name); });
    if (error == 0 && ::rename(linked.c_str(), destination_.c_str()) != 0) {
      error = errno;
      ::unlink(linked.c_str());
    }
  }
  abandon();
  return error;
}

void UnnamedFile::abandon() {
  // Unnamed, the file goes with its last descriptor.
  if (is_open()) ::close(fd_of(handle_));
  handle_ = kClosed;
}

int TemporaryFile::create(const std::string& destination, bool replace) {
  abandon();
  if (too_long_for_a_temporary_name(destination)) return ENAMETOOLONG;
  // From its open until the handler knows its name, an ending signal would leave it behind.
  const posix::EndingSignalsHeld held;
  int fd = -1;
  const int error =
      with_temporary_name(folder_of(destination), "output", temporary_, [&](const std::string& name) {
        fd = posix::open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        return fd >= 0 ? 0 : errno;
      });
  if (error != 0) return error;
  // It fits: a destination too long for it was refused.
  set_file_to_remove(temporary_);
  handle_ = fd;
  destination_ = destination;
  replace_ = replace;
  return 0;
}

int TemporaryFile::commit() {
  if (!is_open()) return EBADF;
  int error = ::close(fd_of(handle_)) == 0 ? 0 : errno;
  handle_ = kClosed;
  if (error == 0)
    error = replace_ ? (::rename(temporary_.c_str(), destination_.c_str()) == 0 ? 0 : errno)
                     : rename_without_replacing(temporary_, destination_);
  if (error != 0) ::unlink(temporary_.c_str());
  temporary_.clear();
  clear_file_to_remove();
  return error;
}

void TemporaryFile::abandon() {
  if (!is_open()) return;
  ::close(fd_of(handle_));
  handle_ = kClosed;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  clear_file_to_remove();
}

}  // namespace platform
