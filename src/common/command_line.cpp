// Scanning of command lines into options and operands.
#include "command_line.h"

#include <cstdio>

#include "messages.h"

namespace tools {

namespace {

// Turns a tool's arguments into an action, options in order and operands, and answers the actions
// that end a tool early. The scan takes words left to right, and letters within an option word.
// The first help, version or error ends it with a fresh result, without the options and operands
// gathered so far. That action and error can then go to answer(), which prints and gives the exit
// status.
ScannedCommandLine usage_error(std::string message) {
  ScannedCommandLine scanned;
  scanned.action = ScannedCommandLine::Action::kUsageError;
  scanned.error = std::move(message);
  return scanned;
}

ScannedCommandLine only(ScannedCommandLine::Action action) {
  ScannedCommandLine scanned;
  scanned.action = action;
  return scanned;
}

}  // namespace

ScannedCommandLine scan_command_line(const std::vector<std::string_view>& arguments, std::string_view flags,
                                     std::string_view valued) {
  using Action = ScannedCommandLine::Action;
  ScannedCommandLine scanned;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // Operands don't end the options: "a -f b" gives option f and operands a and b.
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      scanned.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help") return only(Action::kHelp);
    if (argument == "--version") return only(Action::kVersion);
    if (argument.starts_with("--")) return usage_error("unrecognized option '" + std::string(argument) + "'");
    for (std::size_t k = 1; k < argument.size(); ++k) {
      const char letter = argument[k];
      if (letter == 'h') return only(Action::kHelp);
      if (flags.find(letter) != std::string_view::npos) {
        scanned.options.emplace_back(letter, "");
        continue;
      }
      if (valued.find(letter) == std::string_view::npos)
        return usage_error(std::string("invalid option -- '") + letter + "'");
      // The value is the rest of the word, or the next word.
      if (k + 1 < argument.size()) {
        // With flags "fc" and valued "o", "-fcoX" gives f, c, then o with "X".
        scanned.options.emplace_back(letter, std::string(argument.substr(k + 1)));
      } else if (i + 1 < arguments.size()) {
        // Advancing i consumes the value, so the outer loop never scans it: after "-o", even "--"
        // is a value.
        scanned.options.emplace_back(letter, std::string(arguments[++i]));
      } else {
        return usage_error(std::string("option requires an argument -- '") + letter + "'");
      }
      // The value used up the word, so its remaining letters must not be read as options.
      break;
    }
  }
  return scanned;
}

int answer(ScannedCommandLine::Action action, std::string_view program, const char* usage,
           const std::string& error) {
  constexpr int kUsageStatus = 2;
  switch (action) {
    case ScannedCommandLine::Action::kHelp:
      std::fputs(usage, stdout);
      break;
    case ScannedCommandLine::Action::kVersion:
      std::printf("%.*s 2.0\n", static_cast<int>(program.size()), program.data());
      break;
    case ScannedCommandLine::Action::kUsageError:
    case ScannedCommandLine::Action::kRun:
      say(program, error);
      std::fprintf(stderr, "Try '%.*s --help' for more information.\n", static_cast<int>(program.size()),
                   program.data());
      return kUsageStatus;
  }
  // Output may still sit in the stdio buffer; flushing before the test lets a full disk show in
  // the status.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kUsageStatus;
}

}  // namespace tools
