// Command lines in the manner of the GNU tools: single-letter options that may be grouped (-fc),
// their values in the same word or the next (-oFILE, -o FILE), long options with their values
// after "=" or in the next word (--output=FILE, --output FILE), any unambiguous prefix of a long
// option (--out), "--" ending the options, "-" as an operand, and options after operands.
// Every tool has -h and --help, and --version.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// One option a tool accepts.
struct OptionSpec {
  std::string_view name;  // the long form, without "--"; what the scan reports the option by
  char letter;            // the short form, or 0 for a long option alone
  bool takes_value;
};

struct ScannedCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  // The long name and the value ("" for a flag) of each option given, in order.
  std::vector<std::pair<std::string_view, std::string>> options;
  std::vector<std::string> operands;
  std::string error;  // for kUsageError, worded as getopt_long words it
};

// A tool's command line: what to do, the options it gives, or what is wrong with it.
template <typename Options>
struct ParsedCommandLine {
  ScannedCommandLine::Action action = ScannedCommandLine::Action::kRun;
  Options options;
  std::string error;  // for kUsageError
};

// Scans arguments (without the program's name) against the tool's options; -h, --help and
// --version need not be in accepted. The first of help, version and a usage error decides the
// action; what follows it is not looked at. The names in the result point into accepted.
ScannedCommandLine scan_command_line(const std::vector<std::string_view>& arguments,
                                     std::span<const OptionSpec> accepted);

// Answers --help (usage on standard output), --version (the version, copyright and licence) or
// a usage error (the error and a hint on standard error) as the GNU tools do, and returns the
// exit status: 0, or 2 for a usage error. A standard output that cannot take the answer (closed,
// full) is told as every write error is, "program: standard output: reason" on standard error,
// and gives 1; one whose reader left ends the program as killed by SIGPIPE.
int answer(ScannedCommandLine::Action action, std::string_view program, const char* usage,
           const std::string& error);

}  // namespace tools
