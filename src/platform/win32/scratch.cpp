// The scratch file over Win32: a new file in the folder GetTempPathW names, deleted by the system
// when its handle closes (FILE_FLAG_DELETE_ON_CLOSE), read and written at offsets through
// OVERLAPPED positions.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/scratch.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Call this straight after the failing call, since another Win32 call may replace the thread's
// last error.
int error_now() { return win32::errno_of(::GetLastError()); }

// Splits the offset into two 32-bit halves: 5 GiB, 0x140000000, becomes OffsetHigh 1 and Offset
// 0x40000000.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// Each call moves at most this much, which a DWORD counts.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

}  // namespace

// Any file already held is closed first, and so deleted. Returns 0 or an errno value, as the other
// operations do.
int ScratchFile::create() {
  close();
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return error_now();
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[32];
    std::swprintf(name, 32, L".vimbro-scratch-%08x.tmp", static_cast<unsigned>(entropy()));
    const std::wstring path = std::wstring(folder, length) + name;
    // CREATE_NEW fails on a name already taken, so an existing file is never opened or cut; share
    // mode 0 keeps other opens out while this handle lives.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return 0;
    }
    // Only a name collision is worth another random name; other errors end the loop at once.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return error_now();
}

int ScratchFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  if (!is_open()) return EBADF;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED position = at(offset);
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(size < kMostAtOnce ? size : kMostAtOnce);
    if (!::WriteFile(handle_of(handle_), bytes, count, &written, &position)) return error_now();
    // Without this, a write that succeeds but moves nothing would loop forever.
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= written;
    offset += written;
  }
  return 0;
}

// Bytes past the end read as zeros, with no error: from a 10-byte file, 16 bytes at offset 4 give
// 6 real bytes, then 10 zeros.
int ScratchFile::read_at(std::uint64_t offset, void* data, std::size_t size) const {
  if (!is_open()) return EBADF;
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    const DWORD count = static_cast<DWORD>(size < kMostAtOnce ? size : kMostAtOnce);
    if (!::ReadFile(handle_of(handle_), bytes, count, &got, &position)) {
      // A positioned read that starts at the end fails with this error, so it is turned into the
      // zero count handled below.
      if (::GetLastError() == ERROR_HANDLE_EOF)
        got = 0;
      else
        return error_now();
    }
    if (got == 0) {
      std::memset(bytes, 0, size);  // past the end
      return 0;
    }
    bytes += got;
    size -= got;
    offset += got;
  }
  return 0;
}

int ScratchFile::clear() {
  if (!is_open()) return EBADF;
  LARGE_INTEGER start{};
  // SetEndOfFile cuts at the file pointer, which positioned reads and writes move on a synchronous
  // handle, so it must go back to 0 first.
  if (!::SetFilePointerEx(handle_of(handle_), start, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(handle_of(handle_)))
    return error_now();
  return 0;
}

void ScratchFile::close() {
  if (is_open()) ::CloseHandle(handle_of(handle_));
  handle_ = kClosed;
}

}  // namespace platform
