// The command line of vimbro-decode: [-o OUTPUT] [-f] [-c] [FILE].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace decode_tool {

struct Options {
  std::string input = "-";            // "-": standard input
  std::optional<std::string> output;  // -o; "-": standard output
  bool force = false;                 // -f
  bool check = false;                 // -c
};

enum class Action { kDecode, kHelp, kVersion, kUsageError };

struct ParsedCommandLine {
  Action action = Action::kDecode;
  Options options;
  std::string error;  // for kUsageError
};

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

extern const char* const kUsage;

}  // namespace decode_tool
