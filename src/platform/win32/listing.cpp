// The existence test's look-ups over Win32. A folder's long names are listed and matched here,
// case-insensitively as Windows compares names: a pattern handed to FindFirstFile would also
// match the 8.3 short names, so that *.txt would find a.txtx.
#include <windows.h>

#include "platform/listing.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// Hidden and system files do not count, nor folders and devices.
bool is_plain(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::wstring upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// ? is any one character, * any run of characters; both already in upper case.
bool matches(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

// A drive's colon ends its folder too: "C:*.txt" looks in drive C's current folder.
const char* const kFolderNameEnds = "/\\:";

bool regular_file_exists(const std::string& path) {
  const auto name = win32::wide(path);
  if (!name) return false;
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && is_plain(attributes);
}

bool any_regular_file_matches(const std::string& directory, std::string_view pattern) {
  const auto folder = win32::wide(directory);
  const auto wanted = win32::wide(pattern);
  if (!folder || !wanted) return false;
  const std::wstring upper_pattern = upper(*wanted);
  WIN32_FIND_DATAW entry;
  HANDLE listing = ::FindFirstFileExW((*folder + L"*").c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    found = is_plain(entry.dwFileAttributes) && matches(upper_pattern, upper(entry.cFileName));
  } while (!found && ::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  return found;
}

}  // namespace platform
