// The process set-up over Win32.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/process.h"
#include "platform/win32/wide.h"

namespace platform {

void prepare_process() {
  // The bytes go through unchanged: no CR is added before an LF, and none is taken away.
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

bool standard_descriptor_closed(int number) {
  static constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (number < 0 || number > 2) return false;
  HANDLE handle = ::GetStdHandle(kWhich[number]);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

bool error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

std::vector<std::string> command_line_words(int, char*[]) { return win32::command_line_words(); }

}  // namespace platform
