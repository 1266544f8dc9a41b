// The command line of vimbro-encode: [-n NAME] [-o OUTPUT] [-f] [-p] [--no-check] [--repair=PERCENT]
// [--sh] [--part-size=SIZE] [FILE]...
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace encode_tool {

// One section of the text: the input it encodes and the name in its header.
struct Source {
  std::string input;        // "-": standard input
  std::string name;         // -n NAME, else the input as given
  bool name_given = false;  // whether the name came from -n
};

struct Options {
  std::vector<Source> sources;             // in the order given; one at least
  std::optional<std::string> output;       // -o; "-": standard output, as without -o
  bool force = false;                      // -f
  bool progress = false;                   // -p
  bool shell_script = false;               // --sh: a POSIX shell script that rebuilds the files
  bool check = true;                       // the envelope around each section; --no-check: none
  unsigned repair = 0;                     // --repair=PERCENT: repair data after each section (parity
                                           // across the parts with --part-size)
  std::optional<std::uint64_t> part_size;  // --part-size=SIZE: the file in parts of at most SIZE
};

using ParsedCommandLine = tools::ParsedCommandLine<Options>;

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The options the command line takes besides -h, --help and --version.
std::span<const tools::OptionSpec> accepted_options();

extern const char* const kUsage;

}  // namespace encode_tool
