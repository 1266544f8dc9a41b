// The destinations over Win32: a stream by CreateFileW on what exists; a temporary file beside
// the destination, created exclusively and moved into place with MoveFileExW. Windows has no
// unnamed files: UnnamedFile refuses, and the tools take a temporary file instead.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/destinations.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// While a file is open here, other processes may still open, rename or delete it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The longest wide path that Win32 takes (and that an ending signal can remove).
constexpr std::size_t kLongestPath = 32767;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Keeps the separator, so a name can be appended directly: "a/b\c.txt" gives "a/b\", and "c.txt"
// gives "", which leaves the temporary name relative to the current directory.
std::string folder_of(const std::string& path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Call it right after the request that failed, before another Win32 call replaces the thread's
// last error.
int error_now() { return win32::errno_of(::GetLastError()); }

int write_fully(std::intptr_t handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle_of(handle), data, static_cast<DWORD>(size), &written, nullptr))
      return error_now();
    // A success that takes no byte would otherwise repeat this loop forever.
    if (written == 0) return ENOSPC;
    data += written;
    size -= written;
  }
  return 0;
}

}  // namespace

int Destination::write(const char* data, std::size_t size) {
  return is_open() ? write_fully(handle_, data, size) : EBADF;
}

int Stream::open(const std::string& name) {
  abandon();
  if (name == "-") {
    if (standard_descriptor_closed(1)) return EBADF;
    // owned_ stays false here, so commit() and abandon() forget the standard handle without
    // closing it.
    handle_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE));
    return 0;
  }
  const auto path = win32::wide(name);
  if (!path) return EILSEQ;
  // OPEN_EXISTING neither creates a missing name nor empties what is there.
  HANDLE file = ::CreateFileW(path->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error_now();
  handle_ = reinterpret_cast<std::intptr_t>(file);
  owned_ = true;
  return 0;
}

int Stream::commit() {
  if (!is_open()) return EBADF;
  const int error = owned_ && !::CloseHandle(handle_of(handle_)) ? error_now() : 0;
  handle_ = kClosed;
  owned_ = false;
  return error;
}

void Stream::abandon() {
  if (owned_) ::CloseHandle(handle_of(handle_));
  handle_ = kClosed;
  owned_ = false;
}

// The same code as the POSIX version gives for a file system without unnamed files, so a caller
// can handle both alike.
int UnnamedFile::create(const std::string&, bool) { return EOPNOTSUPP; }

int UnnamedFile::commit() { return EBADF; }

void UnnamedFile::abandon() {}

int TemporaryFile::create(const std::string& destination, bool replace) {
  abandon();
  std::random_device entropy;
  // Only a name already taken leads to another try; any other failure ends the loop at once. After
  // 100 taken names the last such error is returned.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    temporary_ = folder_of(destination) + ".vimbro-output-" + suffix + ".tmp";
    const auto path = win32::wide(temporary_);
    if (!path || path->size() > kLongestPath) {
      temporary_.clear();
      return ENAMETOOLONG;
    }
    // CREATE_NEW checks for the name and creates the file in one request, so a file that already
    // exists is never opened or overwritten.
    HANDLE file = ::CreateFileW(path->c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      destination_ = destination;
      replace_ = replace;
      // It fits: its wide form is no longer than kLongestPath.
      set_file_to_remove(temporary_);
      return 0;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  const int error = error_now();
  temporary_.clear();
  return error;
}

int TemporaryFile::commit() {
  if (!is_open()) return EBADF;
  // Closed before the move, so that an error reported by the close leaves the destination
  // untouched.
  int error = ::CloseHandle(handle_of(handle_)) ? 0 : error_now();
  handle_ = kClosed;
  const auto from = win32::wide(temporary_);
  const auto to = win32::wide(destination_);
  if (error == 0 && (!from || !to)) error = EILSEQ;
  // Without the replace flag the move fails if the destination exists, even if it appeared after
  // create(). Both names share a folder, so the move is a rename and not a copy.
  if (error == 0 && !::MoveFileExW(from->c_str(), to->c_str(), replace_ ? MOVEFILE_REPLACE_EXISTING : 0))
    error = error_now();
  // error already holds its value, so this deletion cannot change what the caller learns. After a
  // successful move the temporary name is gone and nothing needs deleting.
  if (error != 0 && from) ::DeleteFileW(from->c_str());
  temporary_.clear();
  // Cleared only once the file is moved or deleted, so that a control event arriving earlier still
  // finds the name to remove.
  clear_file_to_remove();
  return error;
}

void TemporaryFile::abandon() {
  // After commit() or a failed create() the handle is kClosed, so a repeated call does nothing.
  if (!is_open()) return;
  ::CloseHandle(handle_of(handle_));
  handle_ = kClosed;
  if (const auto path = win32::wide(temporary_)) ::DeleteFileW(path->c_str());
  temporary_.clear();
  clear_file_to_remove();
}

}  // namespace platform
