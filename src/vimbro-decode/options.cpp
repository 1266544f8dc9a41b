// Parsing of vimbro-decode's options, in the manner of the classic POSIX tools.
#include "options.h"

namespace decode_tool {

const char* const kUsage =
    "Usage: vimbro-decode [-o OUTPUT] [-f] [-c] [FILE]\n"
    "Decode the sections of vimbro-encoded text in FILE (or standard input) back into files.\n"
    "\n"
    "  -o OUTPUT   write the decoded bytes to OUTPUT (\"-\": standard output); the input must\n"
    "              then hold one section\n"
    "  -f          replace an existing file\n"
    "  -c          check every section and print its name and size; write nothing\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Without -o each section goes to the last component of the name in its header, in the\n"
    "current folder. A file is written under a temporary name and renamed into place only when\n"
    "its section has passed every check, so a damaged section leaves nothing behind. Bytes\n"
    "already written to standard output cannot be taken back: after an error there the exit\n"
    "status is 1.\n"
    "\n"
    "Exit status: 0 if every section was decoded, 1 if a section was damaged, cut short or could\n"
    "not be written, 2 for a usage error or an input that cannot be read.\n";

namespace {

ParsedCommandLine usage_error(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = Action::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  ParsedCommandLine parsed;
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help") return {Action::kHelp, {}, {}};
    if (argument == "--version") return {Action::kVersion, {}, {}};
    if (argument.starts_with("--")) return usage_error("unrecognized option '" + std::string(argument) + "'");
    // One or more single-letter options; -o takes the rest of the word or the next word.
    for (std::size_t k = 1; k < argument.size(); ++k) {
      switch (argument[k]) {
        case 'f':
          parsed.options.force = true;
          break;
        case 'c':
          parsed.options.check = true;
          break;
        case 'h':
          return {Action::kHelp, {}, {}};
        case 'o':
          if (k + 1 < argument.size()) {
            parsed.options.output = std::string(argument.substr(k + 1));
          } else if (i + 1 < arguments.size()) {
            parsed.options.output = std::string(arguments[++i]);
          } else {
            return usage_error("option requires an argument -- 'o'");
          }
          k = argument.size();
          break;
        default:
          return usage_error(std::string("invalid option -- '") + argument[k] + "'");
      }
    }
  }
  if (operands.size() > 1) return usage_error("extra operand '" + std::string(operands[1]) + "'");
  if (!operands.empty()) parsed.options.input = std::string(operands[0]);
  if (parsed.options.output && parsed.options.output->empty()) return usage_error("empty output name");
  return parsed;
}

}  // namespace decode_tool
