// vimbro-encode's options, their checks and the help text.
#include "options.h"

#include <utility>

#include "numbers.h"
#include "shown_names.h"
#include "vimbro/format.h"

namespace encode_tool {

// Turns the words of the command line into an Options value or a message. parse_command_line() has
// the shared scanner split them by kAccepted, applies the options, checks their combinations and
// last pairs the inputs with header names. The small readers judge one value each and return
// nothing, or a phrase, which the parser words into a usage error. The first fault found ends the
// parse, so the order of the checks decides which message a line with several faults gets. The
// help text repeats limits that the code enforces, so the two must change together.
const char* const kUsage =
    "Usage: vimbro-encode [OPTION]... [FILE]...\n"
    "Encode each FILE (or standard input) as vimbro text: a header line naming the\n"
    "file, 68-character lines of the digits \"0\" to \"o\", an end marker; the same\n"
    "bytes that vimbro writes, in an envelope: a line before the header, and after\n"
    "the end marker a line with the size and check value, so that a text damaged on\n"
    "the way is refused, never decoded wrong. Several FILEs give one text of several\n"
    "sections, in the order given, each announcing its place.\n"
    "\n"
    "  -n, --name=NAME      the name in the header line (needed for standard input;\n"
    "                       one FILE only); default: FILE as given\n"
    "  -o, --output=OUTPUT  write to OUTPUT instead of standard output\n"
    "  -f, --force          replace an existing OUTPUT\n"
    "  -p, --progress       show on standard error how far the work is\n"
    "  -q, --quiet          say nothing but faults\n"
    "  -v, --verbose        say each section (each part) written, and its size\n"
    "      --no-check       no envelope: the classic text, byte for byte as vimbro\n"
    "                       writes it (several FILEs: a line end between sections)\n"
    "  -r, --repair=PERCENT\n"
    "                       after each section, repair data for about PERCENT (1 to\n"
    "                       100, \"%\" may follow) of its lines, from which\n"
    "                       vimbro-decode rebuilds lines lost, doubled, swapped or\n"
    "                       changed on the way (a stream is first read whole into a\n"
    "                       scratch file: the data's layout needs its size)\n"
    "      --part-size=SIZE write FILE as parts of at most SIZE bytes of text each:\n"
    "                       NAME.001.vim, NAME.002.vim, ... in the current folder or\n"
    "                       in the folder that -o names (-o -: one after another on\n"
    "                       standard output); vimbro-decode joins them in any order;\n"
    "                       with --repair, the parts carry parity from which any\n"
    "                       PERCENT / (100 + PERCENT) of them (about) are rebuilt\n"
    "      --sh             write a POSIX shell script that rebuilds the files with\n"
    "                       sh, awk, mkdir, mv, rm and wc alone (run it with: sh\n"
    "                       SCRIPT); vimbro-decode reads it as a text\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "SIZE is a number of bytes, as split takes it: K, M, G, T after it (or KiB, MiB,\n"
    "GiB, TiB) multiply by powers of 1024; KB, MB, GB, TB by powers of 1000.\n"
    "\n"
    "FILE may be a pipe, a terminal or a device; \"-\" or none is standard input. Every\n"
    "FILE is opened before anything is written; one that cannot be is told and left\n"
    "out, and the others are encoded, their sections counted without it. OUTPUT is\n"
    "written unnamed or under a temporary name and takes its name only when the last\n"
    "end marker is written, so an error leaves nothing behind. On standard output the\n"
    "end marker is never written after a read error, so a cut text never looks\n"
    "complete. Options that contradict each other (-q with -v or -p) are refused.\n"
    "\n"
    "Exit status: 0 on success, 1 after a read or write error, 2 for a usage error or\n"
    "an input that cannot be opened.\n";

namespace {

// An entry holds the long name, the short letter (0 for none) and whether the option takes a
// value. The long names must match the strings that parse_command_line() compares: one accepted
// here but not compared there would be dropped without a word.
constexpr tools::OptionSpec kAccepted[] = {
    {"name", 'n', true},   {"output", 'o', true},   {"force", 'f', false}, {"progress", 'p', false},
    {"quiet", 'q', false}, {"verbose", 'v', false}, {"sh", 0, false},      {"no-check", 0, false},
    {"repair", 'r', true}, {"part-size", 0, true},
};

// PERCENT of --repair: 1 to 100, a "%" after it allowed; nothing for any other text.
std::optional<unsigned> read_percent(std::string_view text) {
  // One sign at most goes: "25%" reads as 25, "25%%" keeps a sign that the digit test refuses, and
  // "%" alone ends up empty.
  if (text.ends_with('%')) text.remove_suffix(1);
  // Three characters keep value at 999 or less, so the sum below cannot overflow; "0050" is
  // refused for its length.
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Zero must be refused here, as repair == 0 in Options means that no repair data was asked for.
  if (value < 1 || value > vimbro::kMaxRepairPercent) return std::nullopt;
  return value;
}

// Starts from a fresh result, so the options read before the fault do not travel with the message.
ParsedCommandLine usage_error(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = tools::ScannedCommandLine::Action::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

// What keeps name from standing in a header line, for a message; "" when nothing does.
std::string name_problem(std::string_view name) {
  // is_header_name() alone decides; the tests after it just find the words for its refusal. The
  // last line works by elimination, so a new ground for refusal there needs its own test here, or
  // it would be told as "holds only blanks".
  if (vimbro::is_header_name(name)) return "";
  if (name.find_first_of("\r\n") != std::string_view::npos) return "holds a line end";
  if (name.find('\0') != std::string_view::npos) return "holds a zero byte";
  if (name.size() > vimbro::kMaxNameLength) return "is longer than " + tools::bytes(vimbro::kMaxNameLength);
  return name.empty() ? "is empty" : "holds only blanks";
}

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const tools::OptionSpec> accepted_options() { return kAccepted; }

// Strips one suffix, reads what is left as decimal digits and multiplies: "10K" gives 10 * 1024 =
// 10240, "10KB" gives 10000. Signs, blanks and fractions such as "1.5M" fail the digit test.
std::optional<std::uint64_t> read_size(std::string_view text) {
  constexpr std::uint64_t kKi = 1024;
  constexpr std::uint64_t kK = 1000;
  // The longer suffixes first: "KiB" before "B"-less "K" and so on.
  static constexpr std::pair<std::string_view, std::uint64_t> kUnits[] = {
      {"KiB", kKi}, {"MiB", kKi * kKi}, {"GiB", kKi * kKi * kKi}, {"TiB", kKi * kKi * kKi * kKi}, {"kB", kK},
      {"KB", kK},   {"MB", kK * kK},    {"GB", kK * kK * kK},     {"TB", kK * kK * kK * kK},      {"k", kKi},
      {"K", kKi},   {"M", kKi * kKi},   {"G", kKi * kKi * kKi},   {"T", kKi * kKi * kKi * kKi},
  };
  std::uint64_t unit = 1;
  for (const auto& [suffix, factor] : kUnits) {
    if (text.ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      unit = factor;
      // Without the break, "5MK" would lose its K and then its M and pass as 5 MiB; with it, the M
      // left over fails the digit test.
      break;
    }
  }
  // A suffix alone, such as "K", has no number and is refused here.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMost = ~std::uint64_t{0};
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against the limit without computing it, since unsigned arithmetic
    // would wrap unnoticed. With value at 1844674407370955161, a next digit 5 gives exactly 2^64 -
    // 1 and passes, while 6 is refused.
    if (value > (kMost - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // Dividing the limit tests the product before it can wrap: for T the quotient is 16777215, so
  // "16777215T" passes and "16777216T" is refused.
  if (value == 0 || value > kMost / unit) return std::nullopt;
  return value * unit;
}

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  tools::ScannedCommandLine scanned = tools::scan_command_line(arguments, kAccepted);
  ParsedCommandLine parsed;
  parsed.action = scanned.action;
  parsed.error = scanned.error;
  // Help, version and scan errors leave here, before values or names are judged, and main()
  // answers them.
  if (parsed.action != tools::ScannedCommandLine::Action::kRun) return parsed;
  std::optional<std::string> name;
  // An option given twice takes the value that stands later in scanned.options, but a bad size or
  // percentage ends the parse even if a good one follows.
  for (const auto& [option, value] : scanned.options) {
    if (option == "force") parsed.options.force = true;
    if (option == "progress") parsed.options.progress = true;
    if (option == "quiet") parsed.options.quiet = true;
    if (option == "verbose") parsed.options.verbose = true;
    if (option == "sh") parsed.options.shell_script = true;
    if (option == "no-check") parsed.options.check = false;
    // Held back until the operands are counted, as it can name just one input.
    if (option == "name") name = value;
    if (option == "output") parsed.options.output = value;
    if (option == "part-size") {
      const std::optional<std::uint64_t> size = read_size(value);
      if (!size)
        return usage_error(
            "--part-size takes a size in bytes (K, M, G, T, KiB, ..., KB, MB, GB, TB may "
            "follow), not '" +
            tools::shown_name(value) + "'");
      parsed.options.part_size = *size;
    }
    if (option == "repair") {
      const std::optional<unsigned> percent = read_percent(value);
      if (!percent)
        return usage_error("--repair takes a percentage from 1 to 100, not '" + tools::shown_name(value) +
                           "'");
      parsed.options.repair = *percent;
    }
  }
  // Combinations are checked after the loop, so the order in which the options were given does not
  // matter.
  if (parsed.options.quiet && parsed.options.verbose)
    return usage_error("-q and -v contradict each other: say nothing but faults, or more");
  if (parsed.options.quiet && parsed.options.progress)
    return usage_error("-q and -p contradict each other: -q shows no progress");
  // A value above 0 is proof that --repair was given, as read_percent() refuses 0.
  if (parsed.options.repair > 0 && !parsed.options.check)
    return usage_error("--repair needs the envelope that --no-check leaves out");
  if (parsed.options.part_size) {
    if (parsed.options.shell_script)
      return usage_error(
          "--sh does not take parts: a script rebuilds its files from one text; leave out --part-size");
    if (!parsed.options.check)
      return usage_error("--part-size needs the envelope that --no-check leaves out");
    if (scanned.operands.size() > 1)
      return usage_error("--part-size takes one file, but " + tools::grouped(scanned.operands.size()) +
                         " are given");
  }

  // From here on there is at least one operand, which operands[0] below relies on. The "-" put in
  // is treated like one that was typed: without -n it is refused for having no name.
  if (scanned.operands.empty()) scanned.operands.emplace_back("-");
  // The optional keeps an output given as empty text apart from no -o at all, which means standard
  // output.
  if (parsed.options.output && parsed.options.output->empty()) return usage_error("empty output name");
  // The name decides the decoded file's name, and a line end in it would break the header line.
  if (name) {
    if (scanned.operands.size() > 1)
      return usage_error("-n names one file, but " + tools::grouped(scanned.operands.size()) + " are given");
    if (std::string problem = name_problem(*name); !problem.empty())
      return usage_error("the name given with -n " + problem);
    // The count check above leaves exactly one operand here, so no input is dropped by taking the
    // first.
    parsed.options.sources.push_back({scanned.operands[0], *name, true});
    return parsed;
  }
  // With several files, -n cannot help: a file without a usable name must be encoded alone.
  const char* const remedy = scanned.operands.size() == 1 ? "; give the header name with -n NAME"
                                                          : "; encode it alone, with -n NAME";
  // One unusable name refuses the whole command line, even when the other inputs are fine.
  for (const std::string& input : scanned.operands) {
    // Must be asked before name_problem(), which judges "-" as plain text and not as standard
    // input.
    if (input == "-") return usage_error(std::string("standard input has no name") + remedy);
    if (std::string problem = name_problem(input); !problem.empty())
      return usage_error("the file name " + problem + remedy);
    // name_given keeps its default false, by which encode() knows to hold the name against the
    // file's own for --sh.
    parsed.options.sources.push_back({input, input});
  }
  return parsed;
}

}  // namespace encode_tool
