// Process entry over Win32: the words of the wide command line, as UTF-8, reach the main
// procedure; its result becomes the status.
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "services.h"
#include "startup_words.h"

namespace services {

int START(int argc, char* argv[], MainProcedure main_procedure) {
  platform::prepare_process();
  const std::vector<std::string> words = platform::command_line_words(argc, argv);
  return call_with_words(std::vector<std::string_view>(words.begin(), words.end()), main_procedure);
}

}  // namespace services
