// vimbro-decode's options and help text.
#include "options.h"

namespace decode_tool {

const char* const kUsage =
    "Usage: vimbro-decode [OPTION]... [FILE]...\n"
    "Decode the sections of vimbro-encoded text in each FILE (or standard input) back into files.\n"
    "\n"
    "  -o, --output=OUTPUT  write the decoded bytes to OUTPUT (\"-\": standard output); the\n"
    "                       inputs must then hold one section\n"
    "  -f, --force          replace an existing file\n"
    "  -c, --check          check every section and print its name, its size and whether its\n"
    "                       envelope checked it; write nothing\n"
    "      --require-check  refuse every section that its envelope does not check\n"
    "      --no-join        write the parts of a file (vimbro-encode --part-size) as the\n"
    "                       pieces their headers name (NAME.001, ...), without joining them\n"
    "      --hold           send a stream (-o -, a pipe) each section only once it is\n"
    "                       checked, held in a scratch file until then\n"
    "  -p, --progress       show on standard error how far the work is\n"
    "      --verbose        also say on standard error what a channel did to a section that\n"
    "                       was undone, and which sections were quoted copies\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Without -o each section goes to the last component of the name in its header, in the\n"
    "current folder. A file is written unnamed or under a temporary name and takes its name only\n"
    "when its section has passed every check (its envelope's size and check value included, when\n"
    "it has one), so a damaged section leaves nothing behind. Bytes\n"
    "already written to standard output cannot be taken back: after an error there the exit\n"
    "status is 1 (with --hold, nothing of a section that fails goes out).\n"
    "\n"
    "The parts of a file, from several FILEs or one, in any order, are joined into the one file\n"
    "NAME, written once whole and checked; parts lost are rebuilt from the parity that the\n"
    "others carry (vimbro-encode --part-size -r), as long as it suffices; otherwise the parts\n"
    "missing are named, and nothing is written.\n"
    "\n"
    "Exit status, the worst over all FILEs: 0 if every section was decoded, 1 if a section was\n"
    "damaged, cut short or could not be written, 2 for a usage error or an input that cannot be\n"
    "read.\n";

namespace {

constexpr tools::OptionSpec kAccepted[] = {
    {"output", 'o', true}, {"force", 'f', false},       {"check", 'c', false}, {"progress", 'p', false},
    {"verbose", 0, false}, {"require-check", 0, false}, {"no-join", 0, false}, {"hold", 0, false},
};

}  // namespace

std::span<const tools::OptionSpec> accepted_options() { return kAccepted; }

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  tools::ScannedCommandLine scanned = tools::scan_command_line(arguments, kAccepted);
  ParsedCommandLine parsed;
  parsed.action = scanned.action;
  parsed.error = scanned.error;
  for (const auto& [option, value] : scanned.options) {
    if (option == "force") parsed.options.force = true;
    if (option == "check") parsed.options.check = true;
    if (option == "progress") parsed.options.progress = true;
    if (option == "verbose") parsed.options.verbose = true;
    if (option == "require-check") parsed.options.require_check = true;
    if (option == "no-join") parsed.options.join = false;
    if (option == "hold") parsed.options.hold = true;
    if (option == "output") parsed.options.output = value;
  }
  if (!scanned.operands.empty()) parsed.options.inputs = scanned.operands;
  if (parsed.action == tools::ScannedCommandLine::Action::kRun && parsed.options.output &&
      parsed.options.output->empty()) {
    parsed.action = tools::ScannedCommandLine::Action::kUsageError;
    parsed.error = "empty output name";
  }
  return parsed;
}

}  // namespace decode_tool
