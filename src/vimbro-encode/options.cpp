// vimbro-encode's options, their checks and the help text.
#include "options.h"

#include "vimbro/format.h"

namespace encode_tool {

const char* const kUsage =
    "Usage: vimbro-encode [OPTION]... [FILE]...\n"
    "Encode each FILE (or standard input) as vimbro text: a header line naming the file,\n"
    "68-character lines of the digits \"0\" to \"o\", an end marker; the same bytes that vimbro\n"
    "writes, in an envelope: a line before the header, and after the end marker a line with the\n"
    "size and check value, so that a text damaged on the way is refused, never decoded wrong.\n"
    "Several FILEs give one text of several sections, in the order given, each announcing its place.\n"
    "\n"
    "  -n, --name=NAME      the name in the header line (needed for standard input; one FILE\n"
    "                       only); default: FILE as given\n"
    "  -o, --output=OUTPUT  write to OUTPUT instead of standard output\n"
    "  -f, --force          replace an existing OUTPUT\n"
    "  -p, --progress       show on standard error how far the work is\n"
    "      --no-check       no envelope: the classic text, byte for byte as vimbro writes it\n"
    "                       (several FILEs: a line end between two sections)\n"
    "  -r, --repair=PERCENT\n"
    "                       after each section, repair data for about PERCENT (1 to 100, \"%\"\n"
    "                       may follow) of its lines, from which vimbro-decode rebuilds lines\n"
    "                       lost, doubled, swapped or changed on the way (a stream is first\n"
    "                       read whole into a scratch file: the data's layout needs its size)\n"
    "      --part-size=SIZE write FILE as parts of at most SIZE bytes of text each (k and M\n"
    "                       after it: times 1024 and 1024 * 1024, kB and MB: 1000 and\n"
    "                       1000 * 1000): NAME.001.vim, NAME.002.vim, ... in the current folder\n"
    "                       or in the folder that -o names (-o -: one after another on standard\n"
    "                       output); vimbro-decode joins them in any order; with --repair, the\n"
    "                       parts carry parity from which any PERCENT / (100 + PERCENT) of them\n"
    "                       (about) are rebuilt when lost\n"
    "      --sh             write a POSIX shell script that rebuilds the files with sh, awk,\n"
    "                       mkdir, mv, rm and wc alone (run it with: sh SCRIPT); vimbro-decode\n"
    "                       reads it as a text\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "FILE may be a pipe, a terminal or a device; \"-\" or none is standard input. OUTPUT is\n"
    "written unnamed or under a temporary name and takes its name only when the last end marker\n"
    "is written, so an error leaves nothing behind. On standard output the end marker is never\n"
    "written after a read error, so a cut text never looks complete.\n"
    "\n"
    "Exit status: 0 on success, 1 after a read or write error, 2 for a usage error or an input\n"
    "that cannot be opened.\n";

namespace {

constexpr tools::OptionSpec kAccepted[] = {
    {"name", 'n', true}, {"output", 'o', true},  {"force", 'f', false}, {"progress", 'p', false},
    {"sh", 0, false},    {"no-check", 0, false}, {"repair", 'r', true}, {"part-size", 0, true},
};

// SIZE of --part-size: a number of bytes, "k" or "K" after it for 1024 of them, "M" for 1024 * 1024,
// "kB" and "MB" for 1000 and 1000 * 1000 (as split(1) reads them); nothing for any other text.
std::optional<std::uint64_t> read_size(std::string_view text) {
  std::uint64_t unit = 1;
  for (const auto& [suffix, factor] : {std::pair<std::string_view, std::uint64_t>{"kB", 1000},
                                       {"KB", 1000},
                                       {"MB", 1000 * 1000},
                                       {"k", 1024},
                                       {"K", 1024},
                                       {"M", 1024 * 1024}}) {
    if (text.ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      unit = factor;
      break;
    }
  }
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value * unit;
}

// PERCENT of --repair: 1 to 100, a "%" after it allowed; nothing for any other text.
std::optional<unsigned> read_percent(std::string_view text) {
  if (text.ends_with('%')) text.remove_suffix(1);
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > vimbro::kMaxRepairPercent) return std::nullopt;
  return value;
}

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

std::span<const tools::OptionSpec> accepted_options() { return kAccepted; }

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  tools::ScannedCommandLine scanned = tools::scan_command_line(arguments, kAccepted);
  ParsedCommandLine parsed;
  parsed.action = scanned.action;
  parsed.error = scanned.error;
  if (parsed.action != tools::ScannedCommandLine::Action::kRun) return parsed;
  std::optional<std::string> name;
  for (const auto& [option, value] : scanned.options) {
    if (option == "force") parsed.options.force = true;
    if (option == "progress") parsed.options.progress = true;
    if (option == "sh") parsed.options.shell_script = true;
    if (option == "no-check") parsed.options.check = false;
    if (option == "name") name = value;
    if (option == "output") parsed.options.output = value;
    if (option == "part-size") {
      const std::optional<std::uint64_t> size = read_size(value);
      if (!size)
        return usage_error("--part-size takes a size in bytes (k, M, kB or MB may follow), not '" +
                           std::string(value) + "'");
      parsed.options.part_size = *size;
    }
    if (option == "repair") {
      const std::optional<unsigned> percent = read_percent(value);
      if (!percent)
        return usage_error("--repair takes a percentage from 1 to 100, not '" + std::string(value) + "'");
      parsed.options.repair = *percent;
    }
  }
  if (parsed.options.repair > 0 && !parsed.options.check)
    return usage_error("--repair needs the envelope that --no-check leaves out");
  if (parsed.options.part_size) {
    if (parsed.options.shell_script)
      return usage_error(
          "--sh does not take parts: a script rebuilds its files from one text; leave out --part-size");
    if (!parsed.options.check)
      return usage_error("--part-size needs the envelope that --no-check leaves out");
    if (scanned.operands.size() > 1)
      return usage_error("--part-size takes one file, but " + std::to_string(scanned.operands.size()) +
                         " are given");
  }

  if (scanned.operands.empty()) scanned.operands.emplace_back("-");
  if (parsed.options.output && parsed.options.output->empty()) return usage_error("empty output name");
  // The name decides the decoded file's name, and a line end in it would break the header line.
  if (name) {
    if (scanned.operands.size() > 1)
      return usage_error("-n names one file, but " + std::to_string(scanned.operands.size()) + " are given");
    if (std::string problem = name_problem(*name); !problem.empty())
      return usage_error("the name given with -n " + problem);
    parsed.options.sources.push_back({scanned.operands[0], *name, true});
    return parsed;
  }
  // With several files, -n cannot help: a file without a usable name must be encoded alone.
  const char* const remedy = scanned.operands.size() == 1 ? "; give the header name with -n NAME"
                                                          : "; encode it alone, with -n NAME";
  for (const std::string& input : scanned.operands) {
    if (input == "-") return usage_error(std::string("standard input has no name") + remedy);
    if (std::string problem = name_problem(input); !problem.empty())
      return usage_error("the file name " + problem + remedy);
    parsed.options.sources.push_back({input, input});
  }
  return parsed;
}

}  // namespace encode_tool
