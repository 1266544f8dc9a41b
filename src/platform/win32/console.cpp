// The console over Win32: one WriteFile on the standard output handle per text; on a console
// window WriteConsoleW instead, so that UTF-8 names show as typed.
#include <windows.h>

#include "platform/console.h"
#include "platform/win32/wide.h"

namespace platform {

void write_console(std::string_view text) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring shown = win32::wide(text).value_or(std::wstring(text.begin(), text.end()));
    DWORD written = 0;
    ::WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
      return;
    text.remove_prefix(written);
  }
}

}  // namespace platform
