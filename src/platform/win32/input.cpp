// Reading an input over Win32: one ReadFile per call; a pipe whose writer has gone has ended.
#include <windows.h>

#include <cerrno>

#include "platform/input.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// Holds one handle at a time, -1 for none, and owned_ records whether close must release it.
// Opening drops the previous input first, so a failed open leaves nothing to read. Errors travel
// as errno values, 0 for success.
HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

int Input::open(const std::string& name) {
  close();
  if (name == "-") {
    if (standard_descriptor_closed(0)) return EBADF;
    // owned_ stays false, so close leaves the process's standard input open.
    handle_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
    return 0;
  }
  const auto path = win32::wide(name);
  if (!path) return EILSEQ;
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  // CreateFileW would refuse a folder with access denied, which would be reported as EACCES.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  HANDLE file =
      ::CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32::errno_of(::GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(file);
  owned_ = true;
  return 0;
}

Read Input::read(char* data, std::size_t size) const {
  if (handle_ == -1) return {0, EBADF};
  DWORD got = 0;
  if (!::ReadFile(handle_of(handle_), data, static_cast<DWORD>(size), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    // errno_of would make this EPIPE; zero bytes without an error reads as the end.
    return {0, error == ERROR_BROKEN_PIPE ? 0 : win32::errno_of(error)};
  }
  return {got, 0};
}

void Input::close() {
  if (owned_) ::CloseHandle(handle_of(handle_));
  // The reset makes a second close harmless.
  handle_ = -1;
  owned_ = false;
}

}  // namespace platform
