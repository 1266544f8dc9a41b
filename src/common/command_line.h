// Command lines in the manner of the classic POSIX tools: single-letter options that may be
// grouped (-fc), option values in the same word or the next (-oFILE, -o FILE), "--" ending the
// options, "-" as an operand, and the long options --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

struct ScannedCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::vector<std::pair<char, std::string>> options;  // letter and value ("" for a flag), in order
  std::vector<std::string> operands;
  std::string error;  // for kUsageError, worded as getopt words it
};

// A tool's command line: what to do, the options it gives, or what is wrong with it.
template <typename Options>
struct ParsedCommandLine {
  ScannedCommandLine::Action action = ScannedCommandLine::Action::kRun;
  Options options;
  std::string error;  // for kUsageError
};

// flags: the letters that stand alone; valued: the letters that take a value. -h is help.
ScannedCommandLine scan_command_line(const std::vector<std::string_view>& arguments, std::string_view flags,
                                     std::string_view valued);

// Answers --help, --version or a usage error as the classic tools do and returns the exit status:
// 0 (2 when standard output cannot take the answer), or 2 for a usage error.
int answer(ScannedCommandLine::Action action, std::string_view program, const char* usage,
           const std::string& error);

}  // namespace tools
