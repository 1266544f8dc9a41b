// The command line of vimbro-decode: [-o OUTPUT | -C DIR] [-f] [-c | -t] [-p] [-q | -v]
// [--require-check] [--no-join] [--hold] [FILE...].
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
  std::optional<std::string> directory;  // -C: the folder the files are written in
  bool force = false;                    // -f
  bool check = false;                    // -c, -t: check and list, write nothing
  bool progress = false;                 // -p
  bool quiet = false;                    // -q: no notes, only faults
  bool verbose = false;                  // -v: also say what channels did that was undone
  bool require_check = false;            // refuse sections that no envelope checks
  bool join = true;                      // the parts of a file joined; --no-join: their pieces
  bool hold = false;                     // a stream gets a section only once it is checked
};

using ParsedCommandLine = tools::ParsedCommandLine<Options>;

// A command line is refused (kUsageError, status 2) for options that contradict each other,
// the error naming both: -c or -t with -o, -C or --hold (they write nothing); -C with -o; -q with
// -v or -p; and for an empty -o or -C.
ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The options the command line takes besides -h, --help and --version.
std::span<const tools::OptionSpec> accepted_options();

extern const char* const kUsage;

}  // namespace decode_tool
