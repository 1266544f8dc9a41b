// Process entry: the command-line words reach the main procedure, its result becomes the status.
#include <csignal>

#include "services.h"

namespace services {

int START(int argc, char* argv[], MainProcedure main_procedure) {
  // A console reader that goes away must not end the encoding: the write just fails.
  std::signal(SIGPIPE, SIG_IGN);

  Word words[2];
  int taken = 0;
  for (int i = 1; i < argc && taken < 2; ++i) {
    std::string_view word(argv[i]);
    if (word.starts_with("//")) continue;
    words[taken++] = word;
  }
  return main_procedure(words[0], words[1]);
}

}  // namespace services
