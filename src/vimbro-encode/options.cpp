// vimbro-encode's options, their checks and the help text.
#include "options.h"

#include "vimbro/format.h"

namespace encode_tool {

const char* const kUsage =
    "Usage: vimbro-encode [-n NAME] [-o OUTPUT] [-f] [FILE]\n"
    "Encode FILE (or standard input) as vimbro text: a header line naming the file, 68-character\n"
    "lines of the digits \"0\" to \"o\", an end marker; the same bytes that vimbro writes.\n"
    "\n"
    "  -n NAME     the name in the header line (needed for standard input); default: FILE as given\n"
    "  -o OUTPUT   write to OUTPUT instead of standard output\n"
    "  -f          replace an existing OUTPUT\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "FILE may be a pipe, a terminal or a device; \"-\" or none is standard input. OUTPUT is\n"
    "written unnamed or under a temporary name and takes its name only when the end marker is\n"
    "written, so an error leaves nothing behind. On standard output the end marker is never\n"
    "written after a read error, so a cut text never looks complete.\n"
    "\n"
    "Exit status: 0 on success, 1 after a read or write error, 2 for a usage error or an input\n"
    "that cannot be opened.\n";

namespace {

ParsedCommandLine usage_error(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = tools::ScannedCommandLine::Action::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

// What keeps name from standing in a header line, for a message; "" when nothing does.
std::string name_problem(std::string_view name) {
  if (vimbro::is_header_name(name)) return "";
  if (name.find_first_of("\r\n") != std::string_view::npos) return "holds a line end";
  if (name.find('\0') != std::string_view::npos) return "holds a zero byte";
  if (name.size() > vimbro::kMaxNameLength)
    return "is longer than " + std::to_string(vimbro::kMaxNameLength) + " bytes";
  return name.empty() ? "is empty" : "holds only blanks";
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  tools::ScannedCommandLine scanned = tools::scan_command_line(arguments, "f", "no");
  ParsedCommandLine parsed;
  parsed.action = scanned.action;
  parsed.error = scanned.error;
  if (parsed.action != tools::ScannedCommandLine::Action::kRun) return parsed;
  std::optional<std::string> name;
  for (const auto& [letter, value] : scanned.options) {
    if (letter == 'f') parsed.options.force = true;
    if (letter == 'n') name = value;
    if (letter == 'o') parsed.options.output = value;
  }
  if (scanned.operands.size() > 1) return usage_error("extra operand '" + scanned.operands[1] + "'");
  if (!scanned.operands.empty()) parsed.options.input = scanned.operands[0];
  if (parsed.options.output && parsed.options.output->empty()) return usage_error("empty output name");
  // The name decides the decoded file's name, and a line end in it would break the header line.
  if (name) {
    if (std::string problem = name_problem(*name); !problem.empty())
      return usage_error("the name given with -n " + problem);
    parsed.options.name = *name;
  } else if (parsed.options.input == "-") {
    return usage_error("standard input has no name; give the header name with -n NAME");
  } else if (std::string problem = name_problem(parsed.options.input); !problem.empty()) {
    return usage_error("the file name " + problem + "; give the header name with -n NAME");
  } else {
    parsed.options.name = parsed.options.input;
  }
  return parsed;
}

}  // namespace encode_tool
