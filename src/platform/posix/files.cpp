// What the programs ask about files by name, over POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

// Answers come from the file system at the moment of the call, with nothing kept between calls.
// Some functions follow a symbolic link to its target (stat), others judge the link itself
// (lstat).
bool is_stream(const std::string& destination) {
  struct stat status;
  return destination == "-" ||
         (::stat(destination.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode));
}

// A symbolic link whose target is missing still exists here, as lstat does not follow it.
bool exists(const std::string& destination) {
  struct stat status;
  return ::lstat(destination.c_str(), &status) == 0;
}

// A symbolic link to a folder gives false here, though writable_folder() follows it.
bool is_folder(const std::string& destination) {
  struct stat status;
  return ::lstat(destination.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int writable_folder(const std::string& name) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  return ::access(name.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool same_regular_file(const std::string& input, const std::string& destination) {
  struct stat in;
  struct stat out;
  const int in_got = input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
  const int out_got = destination == "-" ? ::fstat(STDOUT_FILENO, &out) : ::stat(destination.c_str(), &out);
  // Hard links match too. One type check is enough, since equal device and inode mean one file.
  return in_got == 0 && out_got == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

// For "-" this is the whole file's size, even if standard input is already partly read.
std::optional<std::uint64_t> regular_file_size(const std::string& name) {
  struct stat status;
  const int got = name == "-" ? ::fstat(STDIN_FILENO, &status) : ::stat(name.c_str(), &status);
  if (got != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace platform
