// The command line of vimbro-decode: [-o OUTPUT] [-f] [-c] [-p] [--require-check] [--no-join]
// [--hold] [FILE...].
#pragma once

#include <optional>
#include <span>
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
  bool progress = false;                 // -p
  bool verbose = false;                  // also say what channels did that was undone
  bool require_check = false;            // refuse sections that no envelope checks
  bool join = true;                      // the parts of a file joined; --no-join: their pieces
  bool hold = false;                     // a stream gets a section only once it is checked
};

using ParsedCommandLine = tools::ParsedCommandLine<Options>;

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The options the command line takes besides -h, --help and --version.
std::span<const tools::OptionSpec> accepted_options();

extern const char* const kUsage;

}  // namespace decode_tool
