// File operations over Win32: each is one request to the operating system, with no buffer. Names
// are UTF-8 and reach the system as wide names.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outcome.h"
#include "platform/win32/names.h"
#include "platform/win32/wide.h"
#include "services.h"

namespace services {

namespace {

HANDLE handle_of(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle number_of(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes handle while keeping the error that explains why it is being given up.
Handle give_up(HANDLE handle, DWORD error) {
  ::CloseHandle(handle);
  return fail(kFailed, error);
}

}  // namespace

Handle FOPEN(std::string_view name, std::optional<int> mode) {
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  const int access_mode = mode.value_or(0);
  if (access_mode < 0 || access_mode > 2) return fail(kFailed, ERROR_INVALID_PARAMETER);
  const auto path = win32::wide(name);
  if (!path) return fail(kFailed, ERROR_FILE_NOT_FOUND);
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
  HANDLE file = ::CreateFileW(path->c_str(), kAccess[access_mode], kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(kFailed, ::GetLastError());
  return succeed(number_of(file));
}

Handle FCREATE(std::string_view name, std::optional<int> attribute) {
  if (attribute.value_or(0) != 0) return fail(kFailed, ERROR_INVALID_PARAMETER);
  const auto path = win32::wide(name);
  if (!path) return fail(kFailed, ERROR_FILE_NOT_FOUND);
  // A device name would open the device; it is no file to create. A read-only file is refused
  // here, not by the system, which lets an administrator write to it.
  if (win32::names_device(name)) return fail(kFailed, ERROR_ACCESS_DENIED);
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return fail(kFailed, ERROR_ACCESS_DENIED);
  // An existing file is opened without cutting it, so that a refusal leaves it as it was; a
  // read-only file and a folder do not open for writing.
  HANDLE file = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(kFailed, ::GetLastError());
  if (::GetFileType(file) != FILE_TYPE_DISK) return give_up(file, ERROR_ACCESS_DENIED);
  if (!::SetEndOfFile(file)) return give_up(file, ::GetLastError());
  return succeed(number_of(file));
}

std::size_t FREAD(Handle handle, std::span<char> buffer, std::size_t count) {
  if (count > buffer.size() + 1) return fail(std::size_t{0}, ERROR_INVALID_PARAMETER);
  // With count one beyond the buffer, the bytes land in a scratch copy: still one request.
  std::vector<char> scratch(count > buffer.size() ? count : 0);
  char* target = scratch.empty() ? buffer.data() : scratch.data();
  DWORD got = 0;
  if (!::ReadFile(handle_of(handle), target, static_cast<DWORD>(count), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    // The other end of a pipe closing is the end of the input.
    if (error == ERROR_BROKEN_PIPE) return succeed(std::size_t{0});
    return fail(std::size_t{0}, error);
  }
  if (!scratch.empty()) std::copy_n(scratch.data(), std::min<std::size_t>(got, buffer.size()), buffer.data());
  return succeed(static_cast<std::size_t>(got));
}

std::size_t FWRITE(Handle handle, std::string_view text, std::optional<std::size_t> count) {
  const std::size_t length = count ? std::min(*count, text.size()) : text.size();
  DWORD written = 0;
  if (!::WriteFile(handle_of(handle), text.data(), static_cast<DWORD>(length), &written, nullptr))
    return fail(static_cast<std::size_t>(written), ::GetLastError());
  if (written < length) return fail(static_cast<std::size_t>(written), ERROR_DISK_FULL);
  return succeed(static_cast<std::size_t>(written));
}

bool FCLOSE(std::optional<Handle> handle) {
  if (!handle || *handle < 0) return fail(false, ERROR_INVALID_HANDLE);
  if (!::CloseHandle(handle_of(*handle))) return fail(false, ::GetLastError());
  return succeed(true);
}

int FERROR() { return last_error; }

bool FSAME(Handle handle, std::string_view name) {
  const auto path = win32::wide(name);
  if (!path) return false;
  // Opened for no access at all: enough to ask which file it is, whatever its sharing.
  HANDLE named =
      ::CreateFileW(path->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION open_file, named_file;
  const bool same = ::GetFileInformationByHandle(handle_of(handle), &open_file) &&
                    ::GetFileInformationByHandle(named, &named_file) &&
                    open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
                    open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
                    open_file.nFileIndexLow == named_file.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

}  // namespace services
