// The classic program's file requests over Win32: each is one request to the system, with no
// buffer. Names are UTF-8 and reach the system as wide names.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_requests.h"
#include "platform/win32/names.h"
#include "platform/win32/wide.h"

namespace platform {

const int kInvalidArgumentError = ERROR_INVALID_PARAMETER;
const int kBadHandleError = ERROR_INVALID_HANDLE;
const int kDiskFullError = ERROR_DISK_FULL;

namespace {

HANDLE handle_of(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int code(DWORD error) { return static_cast<int>(error); }

RequestResult<FileHandle> opened(HANDLE file) { return {reinterpret_cast<FileHandle>(file), 0}; }

RequestResult<FileHandle> refused(DWORD error) { return {kNoFile, code(error)}; }

// Closes file while keeping the error that explains why it is being given up.
RequestResult<FileHandle> give_up(HANDLE file, DWORD error) {
  ::CloseHandle(file);
  return refused(error);
}

}  // namespace

RequestResult<FileHandle> open_existing(std::string_view name, Access access) {
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  const auto path = win32::wide(name);
  if (!path) return refused(ERROR_FILE_NOT_FOUND);
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
  HANDLE file = ::CreateFileW(path->c_str(), kAccess[static_cast<int>(access)], kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return refused(::GetLastError());
  return opened(file);
}

RequestResult<FileHandle> create_or_empty(std::string_view name) {
  const auto path = win32::wide(name);
  if (!path) return refused(ERROR_FILE_NOT_FOUND);
  // A device name would open the device; it is no file to create. A read-only file is refused
  // here, not by the system, which lets an administrator write to it.
  if (win32::names_device(name)) return refused(ERROR_ACCESS_DENIED);
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return refused(ERROR_ACCESS_DENIED);
  // An existing file is opened without cutting it, so that a refusal leaves it as it was; a
  // read-only file and a folder do not open for writing.
  HANDLE file = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return refused(::GetLastError());
  if (::GetFileType(file) != FILE_TYPE_DISK) return give_up(file, ERROR_ACCESS_DENIED);
  if (!::SetEndOfFile(file)) return give_up(file, ::GetLastError());
  return opened(file);
}

RequestResult<std::size_t> read_once(FileHandle handle, std::span<char> buffer, std::size_t count) {
  if (count > buffer.size() + 1) return {0, code(ERROR_INVALID_PARAMETER)};
  // With count one beyond the buffer, the bytes land in a scratch copy: still one request.
  std::vector<char> scratch(count > buffer.size() ? count : 0);
  char* target = scratch.empty() ? buffer.data() : scratch.data();
  DWORD got = 0;
  if (!::ReadFile(handle_of(handle), target, static_cast<DWORD>(count), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    // The other end of a pipe closing is the end of the input.
    if (error == ERROR_BROKEN_PIPE) return {0, 0};
    return {0, code(error)};
  }
  if (!scratch.empty()) std::copy_n(scratch.data(), std::min<std::size_t>(got, buffer.size()), buffer.data());
  return {static_cast<std::size_t>(got), 0};
}

RequestResult<std::size_t> write_once(FileHandle handle, std::string_view bytes) {
  DWORD written = 0;
  if (!::WriteFile(handle_of(handle), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return {static_cast<std::size_t>(written), code(::GetLastError())};
  return {static_cast<std::size_t>(written), 0};
}

RequestResult<bool> close_file(FileHandle handle) {
  // A negative number is no handle of a file: -1 would be the process itself.
  if (handle < 0) return {false, code(ERROR_INVALID_HANDLE)};
  if (!::CloseHandle(handle_of(handle))) return {false, code(::GetLastError())};
  return {true, 0};
}

bool is_same_file(FileHandle handle, std::string_view name) {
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

}  // namespace platform
