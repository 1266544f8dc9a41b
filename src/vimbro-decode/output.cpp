// Output files: temporary name, exclusive creation, atomic rename, checked writes and close.
#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace decode_tool {

namespace {

// The temporary file being written, for the signal handler: a fixed buffer, as the handler may
// only call async-signal-safe functions.
char pending_temporary[4096 + 64];

void remove_and_reraise(int signal_number) {
  if (pending_temporary[0] != '\0') ::unlink(pending_temporary);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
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

}  // namespace

void remove_temporary_on_signals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_and_reraise);
}

int Output::start_stream(const std::string& destination) {
  abandon();
  destination_ = destination;
  error_ = 0;
  streaming_ = true;
  if (destination == "-") {
    fd_ = STDOUT_FILENO;
    return 0;
  }
  do {
    fd_ = ::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ < 0 ? errno : 0;
}

int Output::start(const std::string& destination, bool replace) {
  abandon();
  destination_ = destination;
  replace_ = replace;
  error_ = 0;
  streaming_ = false;
  if (destination.size() + 64 > sizeof pending_temporary) return ENAMETOOLONG;
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    temporary_ = folder_of(destination) + ".vimbro-decode-" + suffix + ".tmp";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      std::memcpy(pending_temporary, temporary_.c_str(), temporary_.size() + 1);
      return 0;
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  int error = errno;
  temporary_.clear();
  return error;
}

// The buffer is full, or an error is pending.
int Output::write_through(std::string_view bytes) {
  if (error_ != 0 || flush() != 0) return error_;
  if (bytes.size() >= kBufferSize) {
    error_ = write_fully(fd_, bytes.data(), bytes.size());
    return error_;
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  buffered_ = bytes.size();
  return 0;
}

int Output::flush() {
  if (error_ == 0 && buffered_ > 0) error_ = write_fully(fd_, buffer_.get(), buffered_);
  buffered_ = 0;
  return error_;
}

int Output::commit() {
  int error = flush();
  // A failed close can be the first report of a failed write (NFS, quotas).
  if (fd_ != STDOUT_FILENO && ::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (streaming_) return error;
  if (error == 0)
    error = replace_ ? (::rename(temporary_.c_str(), destination_.c_str()) == 0 ? 0 : errno)
                     : rename_without_replacing(temporary_, destination_);
  if (error != 0) ::unlink(temporary_.c_str());
  temporary_.clear();
  pending_temporary[0] = '\0';
  return error;
}

void Output::abandon() {
  if (fd_ < 0) return;
  if (fd_ != STDOUT_FILENO) ::close(fd_);
  if (!streaming_) ::unlink(temporary_.c_str());
  // What is still buffered is dropped: it belongs to a damaged section.
  buffered_ = 0;
  fd_ = -1;
  temporary_.clear();
  pending_temporary[0] = '\0';
}

}  // namespace decode_tool
