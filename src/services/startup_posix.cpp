// Process entry over POSIX: argv's words reach the main procedure, its result becomes the status.
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "services.h"
#include "startup_words.h"

namespace services {

int START(int argc, char* argv[], MainProcedure main_procedure) {
  platform::prepare_process();
  return call_with_words(std::vector<std::string_view>(argv + 1, argv + argc), main_procedure);
}

}  // namespace services
