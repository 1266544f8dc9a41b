// Block reads over Win32: one ReadFile per block; a pipe whose writer has gone has ended.
#include <windows.h>

#include <cerrno>

#include "input.h"
#include "messages.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace tools {

namespace {

// Reads a file or standard input in blocks through a HANDLE kept as an integer in fd_. open() must
// succeed before next(), whose views share one buffer and hold only until the next call. The
// destructor closes only a handle that open() created, not the borrowed standard input.
HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

BlockReader::~BlockReader() {
  if (owned_) ::CloseHandle(handle_of(fd_));
}

int BlockReader::open(const std::string& name) {
  if (name == "-") {
    if (platform::standard_descriptor_closed(0)) return EBADF;
    fd_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
    return 0;
  }
  const auto path = win32::wide(name);
  if (!path) return EILSEQ;
  // CreateFileW would refuse a folder with a plain access error, so it is looked for first. A
  // failed query falls through, leaving CreateFileW to report the reason.
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  HANDLE file =
      ::CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32::errno_of(::GetLastError());
  fd_ = reinterpret_cast<std::intptr_t>(file);
  owned_ = true;
  return 0;
}

std::string_view BlockReader::next() {
  DWORD got = 0;
  if (!::ReadFile(handle_of(fd_), block_.data(), static_cast<DWORD>(block_.size()), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    // Leaving error_ alone makes the empty view mean end of input.
    if (error != ERROR_BROKEN_PIPE) error_ = win32::errno_of(error);
    return {};
  }
  return {block_.data(), got};
}

}  // namespace tools
