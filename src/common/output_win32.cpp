// Output files over Win32: a temporary file beside the destination, created exclusively and
// moved into place with MoveFileExW; checked writes and close; removed on Ctrl-C
// (platform/signals.h).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "messages.h"
#include "output.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/win32/names.h"
#include "platform/win32/wide.h"

namespace tools {

namespace {

// Output goes one of two ways. start_stream opens standard output or something that already exists
// and writes in place, while start creates a randomly named temporary file that takes the
// destination's name only in commit. write_out sends bytes to whichever handle fd_ holds, and
// commit or abandon ends the output and sets fd_ back to -1. Failures come back as errno values,
// with 0 for success.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The longest wide path that Win32 takes (and that an ending signal can remove).
constexpr std::size_t kLongestPath = 32767;

// Keeps the separator, so a name can be appended directly: "out/a.txt" gives "out/", and "a.txt"
// gives "", which puts the temporary file in the current folder.
std::string folder_of(const std::string& path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

int error_now() { return win32::errno_of(::GetLastError()); }

}  // namespace

int Output::start_stream(const std::string& destination) {
  begin(destination, true, false);
  if (destination == "-") {
    if (platform::standard_descriptor_closed(1)) return EBADF;
    fd_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE));
    return 0;
  }
  const auto path = win32::wide(destination);
  if (!path) return EILSEQ;
  // OPEN_EXISTING makes a missing name fail here instead of creating a file.
  HANDLE file = ::CreateFileW(path->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error_now();
  fd_ = reinterpret_cast<std::intptr_t>(file);
  return 0;
}

int Output::start(const std::string& destination, bool replace) {
  begin(destination, false, replace);
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    temporary_ = folder_of(destination) + ".vimbro-output-" + suffix + ".tmp";
    const auto path = win32::wide(temporary_);
    if (!path || path->size() > kLongestPath) return ENAMETOOLONG;
    HANDLE file = ::CreateFileW(path->c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      fd_ = reinterpret_cast<std::intptr_t>(file);
      // It fits: its wide form is no longer than kLongestPath.
      platform::set_file_to_remove(temporary_);
      return 0;
    }
    // Only a name already taken is worth another random suffix. After 100 such collisions that
    // same error is the one returned.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  const int error = error_now();
  temporary_.clear();
  return error;
}

// WriteFile may take fewer bytes than asked: if 4 of 10 are written, the next pass sends the
// remaining 6.
int Output::write_out(const char* data, std::size_t size) const {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle_of(fd_), data, static_cast<DWORD>(size), &written, nullptr)) return error_now();
    // Without this check a write that takes nothing would loop forever.
    if (written == 0) return ENOSPC;
    data += written;
    size -= written;
  }
  return 0;
}

int Output::commit() {
  int error = flush();
  const bool standard_output = streaming_ && destination_ == "-";
  // The close runs even after a failed flush, but the earlier error is the one kept. A failed
  // close also prevents the move below, leaving the destination untouched.
  if (!standard_output && !::CloseHandle(handle_of(fd_)) && error == 0) error = error_now();
  fd_ = -1;
  if (streaming_) return error;
  const auto from = win32::wide(temporary_);
  const auto to = win32::wide(destination_);
  if (error == 0 && (!from || !to)) error = EILSEQ;
  // Without the replace flag the move fails if the destination exists by now. The error is read
  // before DeleteFileW can overwrite it.
  if (error == 0 && !::MoveFileExW(from->c_str(), to->c_str(), replace_ ? MOVEFILE_REPLACE_EXISTING : 0))
    error = error_now();
  if (error != 0 && from) ::DeleteFileW(from->c_str());
  temporary_.clear();
  platform::clear_file_to_remove();
  return error;
}

void Output::abandon() {
  // What is still buffered is dropped: it belongs to output that is not wanted.
  buffered_ = 0;
  // Makes a call after commit, or a second abandon, harmless.
  if (fd_ < 0) return;
  if (!(streaming_ && destination_ == "-")) ::CloseHandle(handle_of(fd_));
  if (!streaming_ && !temporary_.empty()) {
    if (const auto path = win32::wide(temporary_)) ::DeleteFileW(path->c_str());
  }
  fd_ = -1;
  temporary_.clear();
  platform::clear_file_to_remove();
}

}  // namespace tools
