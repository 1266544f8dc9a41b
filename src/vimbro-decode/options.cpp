// vimbro-decode's options and help text.
#include "options.h"

namespace decode_tool {

// Kept by hand in step with the code: the options with kAccepted, the contradictions with the
// tests in parse_command_line(). -h and --version are listed here but have no row in kAccepted.
const char* const kUsage =
    "Usage: vimbro-decode [OPTION]... [FILE]...\n"
    "Decode the sections of vimbro-encoded text in each FILE (or standard input)\n"
    "back into files.\n"
    "\n"
    "  -o, --output=OUTPUT  write the decoded bytes to OUTPUT (\"-\": standard output);\n"
    "                       the inputs must then hold one section\n"
    "  -C, --directory=DIR  write the files in the folder DIR, which must exist\n"
    "  -f, --force          replace an existing file\n"
    "  -c, --check          check every section and print its name, its size and\n"
    "                       whether its envelope checked it; write nothing (not \"to\n"
    "                       standard output\", as in gzip, xz and zstd: use -o - then)\n"
    "  -t, --test           the same as -c\n"
    "      --require-check  refuse every section that its envelope does not check\n"
    "      --no-join        write the parts of a file (vimbro-encode --part-size) as\n"
    "                       the pieces their headers name (NAME.001, ...), unjoined\n"
    "      --hold           send a stream (-o -, a pipe) each section only once it is\n"
    "                       checked, held in a scratch file until then\n"
    "  -p, --progress       show on standard error how far the work is\n"
    "  -q, --quiet          say nothing but faults: no notes of repairs and rebuilds\n"
    "  -v, --verbose        also say what a channel did to a section that was undone,\n"
    "                       which sections were quoted copies, and each joined file\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Without -o each section goes to the last component of the name in its header, in\n"
    "the current folder or in DIR. A file is written unnamed or under a temporary\n"
    "name and takes its name only when its section has passed every check (its\n"
    "envelope's size and check value included, when it has one), so a damaged\n"
    "section leaves nothing behind. Bytes already written to standard output\n"
    "cannot be taken back: after an error there the exit status is 1 (with --hold,\n"
    "nothing of a section that fails goes out).\n"
    "\n"
    "The parts of a file, from several FILEs or one, in any order, are joined into\n"
    "the one file NAME, written once whole and checked; parts lost are rebuilt from\n"
    "the parity that the others carry (vimbro-encode --part-size -r), as long as it\n"
    "suffices; otherwise the parts missing are named, and nothing is written.\n"
    "\n"
    "Options that contradict each other (-c or -t with -o, -C or --hold; -C with -o;\n"
    "-q with -v or -p) are refused, as is a DIR that is missing or no folder.\n"
    "\n"
    "Exit status, the worst over all FILEs: 0 if every section was decoded, 1 if a\n"
    "section was damaged, cut short or could not be written, 2 for a usage error or\n"
    "an input that cannot be read.\n";

namespace {

// Each row is the long name, the letter (0 when there is none) and whether a value follows.
// parse_command_line() matches on the long name, so a new row also needs a line there; without it
// the option would be accepted and have no effect.
constexpr tools::OptionSpec kAccepted[] = {
    {"output", 'o', true},       {"directory", 'C', true}, {"force", 'f', false}, {"check", 'c', false},
    {"test", 't', false},        {"progress", 'p', false}, {"quiet", 'q', false}, {"verbose", 'v', false},
    {"require-check", 0, false}, {"no-join", 0, false},    {"hold", 0, false},
};

// The options of the result stay at their defaults; only action and error carry meaning.
ParsedCommandLine usage_error(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = tools::ScannedCommandLine::Action::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const tools::OptionSpec> accepted_options() { return kAccepted; }

// Works in three steps: the scan splits the words into options and operands, the loop copies the
// options into Options, and the tests after it refuse values and pairs that make no sense. Nothing
// here looks at the file system; whether the folder of -C exists is found out later, in decode().
ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  tools::ScannedCommandLine scanned = tools::scan_command_line(arguments, kAccepted);
  ParsedCommandLine parsed;
  parsed.action = scanned.action;
  parsed.error = scanned.error;
  // Help, version and scan errors return before any option is copied, so contradictions are not
  // looked for then: the caller acts on action alone.
  if (parsed.action != tools::ScannedCommandLine::Action::kRun) return parsed;
  // The form of -c that was given, "-c" or "-t", for the messages.
  std::string check_form = "-c";
  // Options are applied in the order of the scan, so the last one wins where a value repeats: "-o
  // a -o b" leaves b.
  for (const auto& [option, value] : scanned.options) {
    if (option == "force") parsed.options.force = true;
    if (option == "check" || option == "test") {
      parsed.options.check = true;
      // Follows the last form given: after "-c -t" the messages speak of -t, though both set the
      // same flag.
      check_form = option == "test" ? "-t" : "-c";
    }
    if (option == "progress") parsed.options.progress = true;
    if (option == "quiet") parsed.options.quiet = true;
    if (option == "verbose") parsed.options.verbose = true;
    if (option == "require-check") parsed.options.require_check = true;
    // The one option that switches a default off; the others here set a flag or a value.
    if (option == "no-join") parsed.options.join = false;
    if (option == "hold") parsed.options.hold = true;
    if (option == "output") parsed.options.output = value;
    if (option == "directory") parsed.options.directory = value;
  }
  // Without operands inputs keeps its default of a single "-", so standard input is read.
  if (!scanned.operands.empty()) parsed.options.inputs = scanned.operands;
  const Options& options = parsed.options;
  // Empty values are refused before any pair is tested, so -c with an empty -o is told as an empty
  // output name, not as a contradiction.
  if (options.output && options.output->empty()) return usage_error("empty output name");
  if (options.directory && options.directory->empty()) return usage_error("empty folder name");
  // Builds the whole message from the two options and the reason: -t with -o gives "-t and -o
  // contradict each other: -t writes nothing".
  const auto contradict = [](const std::string& first, const std::string& second, const std::string& why) {
    return usage_error(first + " and " + second + " contradict each other: " + why);
  };
  // The first test that matches is the only one told, and the order of the tests decides it, not
  // the order on the command line: -c with both -C and -o is told as -c and -o. Pairs without a
  // test, such as -c with -f, are accepted.
  if (options.check && options.output) return contradict(check_form, "-o", check_form + " writes nothing");
  if (options.check && options.directory) return contradict(check_form, "-C", check_form + " writes nothing");
  if (options.check && options.hold) return contradict(check_form, "--hold", check_form + " writes nothing");
  // Reached only without -c, as the tests above have already refused -c with either of the two.
  if (options.directory && options.output)
    return contradict("-C", "-o", "-o names the output itself, not a folder");
  if (options.quiet && options.verbose) return contradict("-q", "-v", "say nothing but faults, or more");
  if (options.quiet && options.progress) return contradict("-q", "-p", "-q shows no progress");
  // From here on a caller can rely on it that at most one of check, output and directory is set,
  // and that quiet excludes verbose and progress.
  return parsed;
}

}  // namespace decode_tool
