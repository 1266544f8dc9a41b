// The platform's start-up hands the command-line words, less the program's name, to this.
#pragma once

#include <string_view>
#include <vector>

#include "services.h"

namespace services {

// Calls main_procedure with the first two words that do not begin with "//"; returns its result.
int call_with_words(const std::vector<std::string_view>& words, MainProcedure main_procedure);

}  // namespace services
