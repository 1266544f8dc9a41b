// Writes console text: one request to the operating system for the whole text, continued after
// a short write so that the text is never cut; errors are dropped, as the console has no failure.
#pragma once

#include <string_view>

namespace services {

void write_console(std::string_view text);

}  // namespace services
