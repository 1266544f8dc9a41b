// The command line of vimbro-decode: [-o OUTPUT] [-f] [-c] [FILE...].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace decode_tool {

struct Options {
  std::vector<std::string> inputs{"-"};  // "-": standard input
  std::optional<std::string> output;     // -o; "-": standard output
  bool force = false;                    // -f
  bool check = false;                    // -c
  bool verbose = false;                  // also say what channels did that was undone
};

using ParsedCommandLine = tools::ParsedCommandLine<Options>;

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

extern const char* const kUsage;

}  // namespace decode_tool
