// The command line of vimbro-encode: [-n NAME] [-o OUTPUT] [-f] [FILE].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace encode_tool {

struct Options {
  std::string input = "-";            // "-": standard input
  std::string name;                   // the header name: -n NAME, else FILE as given
  std::optional<std::string> output;  // -o; "-": standard output, as without -o
  bool force = false;                 // -f
};

using ParsedCommandLine = tools::ParsedCommandLine<Options>;

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

extern const char* const kUsage;

}  // namespace encode_tool
