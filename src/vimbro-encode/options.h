// The command line of vimbro-encode: [-n NAME] [-o OUTPUT] [-f] [-p] [-q | -v] [--no-check]
// [--repair=PERCENT] [--sh] [--part-size=SIZE] [FILE]...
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
  bool quiet = false;                      // -q: no notes, only faults
  bool verbose = false;                    // -v: a note of each section or part written
  bool shell_script = false;               // --sh: a POSIX shell script that rebuilds the files
  bool check = true;                       // the envelope around each section; --no-check: none
  unsigned repair = 0;                     // --repair=PERCENT: repair data after each section (parity
                                           // across the parts with --part-size)
  std::optional<std::uint64_t> part_size;  // --part-size=SIZE: the file in parts of at most SIZE
};

using ParsedCommandLine = tools::ParsedCommandLine<Options>;

// A command line is refused (kUsageError, status 2) for options that contradict each other, the
// error naming both (-q with -v or -p; --sh or --no-check with --part-size; --no-check with
// --repair), for a SIZE or PERCENT that is no such thing, and for names that cannot be headers.
ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The options the command line takes besides -h, --help and --version.
std::span<const tools::OptionSpec> accepted_options();

// SIZE of --part-size, as split(1) reads it: a number of bytes, then nothing, K, M, G or T
// (powers of 1024, also written KiB, MiB, GiB, TiB, and k for K), or KB, MB, GB, TB (powers of
// 1000, also kB). Nothing for any other text, for zero, and for a size past 2^64 - 1.
std::optional<std::uint64_t> read_size(std::string_view text);

extern const char* const kUsage;

}  // namespace encode_tool
