// The hand-over of the command line: the words that begin with "//" are dropped, the first two
// left reach the main procedure.
#include "startup_words.h"

namespace services {

int call_with_words(const std::vector<std::string_view>& words, MainProcedure main_procedure) {
  Word chosen[2];
  int taken = 0;
  for (std::string_view word : words) {
    if (taken == 2) break;
    if (word.starts_with("//")) continue;
    chosen[taken++] = word;
  }
  return main_procedure(chosen[0], chosen[1]);
}

}  // namespace services
