// What the programs ask about files by name, over Win32.
#include <windows.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/win32/names.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// Judged from the text alone, with nothing opened. names_device looks at the last component only,
// so "out/nul.txt" counts as a stream just as "-" does.
bool is_stream(const std::string& destination) {
  return destination == "-" || win32::names_device(destination) || destination.starts_with("\\\\.\\");
}

bool exists(const std::string& destination) {
  const auto path = win32::wide(destination);
  return path && ::GetFileAttributesW(path->c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_folder(const std::string& destination) {
  const auto path = win32::wide(destination);
  if (!path) return false;
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it is ruled out before the bit tests; a missing
  // name would otherwise pass for a directory. A junction or directory link carries the reparse
  // bit and is no folder here, though writable_folder accepts it.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int writable_folder(const std::string& name) {
  const auto path = win32::wide(name);
  if (!path) return ENOENT;
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ENOENT;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  // Whether the folder takes new files is found when the first is made there.
  return 0;
}

namespace {

// The volume and file index of a file on a disk, by an open handle; false for anything else.
bool identity_of(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
  // information is filled only after the handle proves to be a disk file, so a caller may read it
  // only when this returns true.
  return file != nullptr && file != INVALID_HANDLE_VALUE && ::GetFileType(file) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool identity_of(const std::string& name, DWORD standard, BY_HANDLE_FILE_INFORMATION& information) {
  if (name == "-") return identity_of(::GetStdHandle(standard), information);
  const auto path = win32::wide(name);
  if (!path) return false;
  // Access 0 asks for metadata only. A failed open goes on as INVALID_HANDLE_VALUE, which the
  // other overload turns into false.
  HANDLE file = ::CreateFileW(path->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool known = identity_of(file, information);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  return known;
}

}  // namespace

// Compares files, not names, so two spellings or hard links of one file match. A file index is
// unique only within its volume, hence the serial number too.
bool same_regular_file(const std::string& input, const std::string& destination) {
  BY_HANDLE_FILE_INFORMATION in;
  BY_HANDLE_FILE_INFORMATION out;
  return identity_of(input, STD_INPUT_HANDLE, in) && identity_of(destination, STD_OUTPUT_HANDLE, out) &&
         in.dwVolumeSerialNumber == out.dwVolumeSerialNumber && in.nFileIndexHigh == out.nFileIndexHigh &&
         in.nFileIndexLow == out.nFileIndexLow;
}

// An empty file gives 0; a pipe, a console or a name that does not open gives nullopt.
std::optional<std::uint64_t> regular_file_size(const std::string& name) {
  HANDLE file = INVALID_HANDLE_VALUE;
  // Stays false for standard input, whose handle belongs to the process and must stay open.
  bool owned = false;
  if (name == "-") {
    file = ::GetStdHandle(STD_INPUT_HANDLE);
  } else if (const auto path = win32::wide(name)) {
    file = ::CreateFileW(path->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    owned = true;
  }
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::uint64_t> size;
  LARGE_INTEGER bytes;
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &bytes)) size = bytes.QuadPart;
  if (owned) ::CloseHandle(file);
  return size;
}

}  // namespace platform
