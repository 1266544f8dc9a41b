// Conversions between UTF-8 and the wide text of the Win32 API, and of Win32 error codes.
#include "wide.h"

#include <cerrno>

#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>

namespace win32 {

// Converts text between UTF-8 and UTF-16 and maps system errors to errno values. Both conversions
// call the system twice, first for the length and then to fill a string of that size; lengths are
// passed explicitly, so no terminator is counted. Bad input is refused on the way to wide text,
// but replaced on the way back.
std::optional<std::wstring> wide(std::string_view text) {
  // A caller passing c_str() on would have the name cut at the zero and reach another file.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // The system call fails on length 0, which would make an empty name look invalid.
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        result.data(), size);
  return result;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
  return result;
}

std::vector<std::string> command_line_words() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  // Starts at 1 to skip the program's name; a failed split gives an empty list.
  for (int i = 1; words && i < count; ++i) result.push_back(utf8(words[i]));
  // The array and its strings are one block, released by one call.
  if (words) ::LocalFree(words);
  return result;
}

int errno_of(unsigned long win32_error) {
  // Several codes share a value: a file in use and a forbidden one both give EACCES, so callers
  // cannot tell them apart.
  switch (win32_error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NO_UNICODE_TRANSLATION:
      return EILSEQ;
    default:
      return EIO;
  }
}

}  // namespace win32
