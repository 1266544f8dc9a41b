// Output files over Linux: O_TMPFILE and linkat, or a named temporary file and renameat2;
// checked writes and close.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "messages.h"
#include "output.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/ending_signals.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace tools {

namespace {

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name beside destination that is not in use yet, by attempt(name) returning 0 or EEXIST.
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

int fd_of(std::intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

int Output::start_stream(const std::string& destination) {
  begin(destination, true, false);
  if (destination == "-") {
    if (platform::standard_descriptor_closed(STDOUT_FILENO)) return EBADF;
    fd_ = STDOUT_FILENO;
    return 0;
  }
  fd_ = posix::open_retrying(destination.c_str(), O_WRONLY | O_NOCTTY);
  return fd_ < 0 ? errno : 0;
}

int Output::start(const std::string& destination, bool replace) {
  begin(destination, false, replace);
  // A temporary name beside it is at most 64 bytes longer, and must fit what an ending signal
  // removes.
  if (destination.size() > PATH_MAX) return ENAMETOOLONG;
  const std::string folder = folder_of(destination);
  fd_ = posix::open_retrying(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
  if (fd_ >= 0) return 0;
  if (!refuses_unnamed_files(errno)) return errno;
  return start_named(folder);
}

int Output::start_named(const std::string& folder) {
  int error = with_temporary_name(folder, "output", temporary_, [&](const std::string& name) {
    fd_ = posix::open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    return fd_ >= 0 ? 0 : errno;
  });
  // It fits: start() refused a destination too long for it.
  if (error == 0) platform::set_file_to_remove(temporary_);
  return error;
}

int Output::write_out(const char* data, std::size_t size) const {
  return posix::write_fully(fd_of(fd_), data, size);
}

// The unnamed file gets its name while it is still open; without replace straight away, with
// replace under a temporary name that is then renamed over the destination.
//
// Between the link and the rename the file has its temporary name: the signals that the program
// catches wait until both are done, so that only SIGKILL, in the instant between two system
// calls, can leave that name behind.
int Output::give_name() {
  if (!replace_) return link_unnamed(fd_of(fd_), destination_);
  const posix::EndingSignalsHeld held;
  std::string linked;
  int error = with_temporary_name(folder_of(destination_), "link", linked,
                                  [&](const std::string& name) { return link_unnamed(fd_of(fd_), name); });
  if (error == 0 && ::rename(linked.c_str(), destination_.c_str()) != 0) {
    error = errno;
    ::unlink(linked.c_str());
  }
  return error;
}

int Output::commit() {
  int error = flush();
  if (streaming_) {
    if (fd_ != STDOUT_FILENO && ::close(fd_of(fd_)) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
  }
  if (temporary_.empty()) {
    // A close can be the first report of a failed write (NFS, quotas), and every close asks the
    // file system for it: closing a duplicate checks before the file has a name.
    if (error == 0) {
      const int duplicate = ::dup(fd_of(fd_));
      if (duplicate < 0 || ::close(duplicate) != 0) error = errno;
    }
    if (error == 0) error = give_name();
    ::close(fd_of(fd_));
    fd_ = -1;
    return error;
  }
  if (::close(fd_of(fd_)) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0)
    error = replace_ ? (::rename(temporary_.c_str(), destination_.c_str()) == 0 ? 0 : errno)
                     : rename_without_replacing(temporary_, destination_);
  if (error != 0) ::unlink(temporary_.c_str());
  temporary_.clear();
  platform::clear_file_to_remove();
  return error;
}

void Output::abandon() {
  // What is still buffered is dropped: it belongs to output that is not wanted.
  buffered_ = 0;
  if (fd_ < 0) return;
  if (fd_ != STDOUT_FILENO) ::close(fd_of(fd_));
  if (!streaming_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  fd_ = -1;
  temporary_.clear();
  platform::clear_file_to_remove();
}

}  // namespace tools
