// Process entry over Win32: the words of the wide command line, as UTF-8, reach the main
// procedure; its result becomes the status.
#include "../win32/wide.h"
#include "services.h"
#include "startup_words.h"

namespace services {

int START(int, char*[], MainProcedure main_procedure) {
  const std::vector<std::string> words = win32::command_line_words();
  return call_with_words(std::vector<std::string_view>(words.begin(), words.end()), main_procedure);
}

}  // namespace services
