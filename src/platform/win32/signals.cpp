// The ending events over Win32: the console's control events stand for the signals.
#include <windows.h>

#include <cstdlib>

#include "platform/signals.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// The file to remove, for the console's control handler, which runs on a thread of its own.
wchar_t file_to_remove[32768];

BOOL WINAPI remove_file(DWORD) {
  // Opened with FILE_SHARE_DELETE, the file goes when the process ends and closes it.
  if (file_to_remove[0] != L'\0') ::DeleteFileW(file_to_remove);
  return FALSE;  // and the program ends as it would have
}

}  // namespace

void end_as_broken_pipe() { std::_Exit(1); }

void remove_file_on_ending_signals() { ::SetConsoleCtrlHandler(remove_file, TRUE); }

bool set_file_to_remove(std::string_view path) {
  file_to_remove[0] = L'\0';
  const auto wide = win32::wide(path);
  if (!wide || wide->size() >= sizeof file_to_remove / sizeof file_to_remove[0]) return false;
  wide->copy(file_to_remove, wide->size());
  file_to_remove[wide->size()] = L'\0';
  return true;
}

void clear_file_to_remove() { file_to_remove[0] = L'\0'; }

}  // namespace platform
