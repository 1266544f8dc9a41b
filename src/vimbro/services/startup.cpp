// Process entry START: the platform's set-up, then the command line's words, less the ones that
// begin with "//", to the main procedure; its result becomes the exit status.
#include <string>
#include <vector>

#include "platform/process.h"
#include "services.h"

namespace services {

int START(int argc, char* argv[], MainProcedure main_procedure) {
  platform::prepare_process();
  // POSIX: argv's words; Windows: those of the wide command line, as UTF-8.
  const std::vector<std::string> words = platform::command_line_words(argc, argv);
  Word chosen[2];
  int taken = 0;
  for (const std::string& word : words) {
    if (taken == 2) break;
    if (word.starts_with("//")) continue;
    chosen[taken++] = word;
  }
  return main_procedure(chosen[0], chosen[1]);
}

}  // namespace services
