// The process set-up and the command line, over Win32.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "../win32/wide.h"
#include "messages.h"

namespace tools {

void prepare_process() {
  // The bytes go through unchanged: no CR is added before an LF, and none is taken away.
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

std::vector<std::string> arguments(int, char*[]) { return win32::command_line_words(); }

}  // namespace tools
