// The command-line scanner against a table of options that share prefixes, as getopt_long
// would scan them: long options, their values, prefixes, ambiguity, grouping, "--".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace tools {
namespace {

using Action = ScannedCommandLine::Action;

// A letter of 0 means no short form, and true means that the option takes a value. "verbose" and
// "verify" share "ver" with --version, which the scanner knows without an entry here, as it does
// --help.
constexpr OptionSpec kAccepted[] = {
    {"output", 'o', true}, {"force", 'f', false}, {"verbose", 'v', false},
    {"verify", 0, false},  {"check", 'c', false},
};

// The scan as one line: the options as name=value, the operands in brackets, or the error.
std::string scanned(const std::vector<std::string_view>& arguments) {
  // The arguments start after the program's name.
  const ScannedCommandLine result = scan_command_line(arguments, kAccepted);
  switch (result.action) {
    case Action::kHelp:
      return "help";
    case Action::kVersion:
      return "version";
    case Action::kUsageError:
      return "error: " + result.error;
    case Action::kRun:
      break;
  }
  std::string line;
  // Options keep their scanned order under their full names, whatever form was typed. An option
  // without a value prints like one with an empty value, as in "force= ". Operands follow all
  // options, so the line does not show how the two were mixed.
  for (const auto& [name, value] : result.options) line += std::string(name) + "=" + value + " ";
  for (const std::string& operand : result.operands) line += "[" + operand + "] ";
  return line;
}

TEST(CommandLine, ScansAsGetoptLongDoes) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string expected;
  };
  // Expected lines of a run end in a blank, since scanned() adds one after each item. In "-fco x"
  // the letters f and c take nothing, and o, last in its word, takes "x". The scan stops at the
  // first word that settles it: "-fh --bogus" is help, while "--bogus --help" is an error.
  const Case cases[] = {
      {{"--output=a", "--output", "b", "-oc", "-o", "d"}, "output=a output=b output=c output=d "},
      {{"--out=x", "--o", "y", "--for", "--ch"}, "output=x output=y force= check= "},
      {{"--output="}, "output= "},
      {{"-fc", "-fco", "x"}, "force= check= force= check= output=x "},
      {{"in", "-f", "more", "--check"}, "force= check= [in] [more] "},
      {{"--", "-f", "--check", "-"}, "[-f] [--check] [-] "},
      {{"-", "--f"}, "force= [-] "},
      // An exact name wins over the longer names it starts.
      {{"--verify"}, "verify= "},
      {{"--verb"}, "verbose= "},
      {{"--ver"}, "error: option '--ver' is ambiguous; possibilities: '--verbose' '--verify' '--version'"},
      {{"--v=1"}, "error: option '--v=1' is ambiguous; possibilities: '--verbose' '--verify' '--version'"},
      {{"--vers"}, "version"},
      {{"--he"}, "help"},
      {{"-fh", "--bogus"}, "help"},
      {{"--bogus", "--help"}, "error: unrecognized option '--bogus'"},
      {{"--bogus=1"}, "error: unrecognized option '--bogus=1'"},
      {{"--force=yes"}, "error: option '--force' doesn't allow an argument"},
      {{"--help=me"}, "error: option '--help' doesn't allow an argument"},
      {{"--out"}, "error: option '--output' requires an argument"},
      {{"-o"}, "error: option requires an argument -- 'o'"},
      {{"-fx"}, "error: invalid option -- 'x'"},
      {{"-V"}, "error: invalid option -- 'V'"},
  };
  for (const Case& c : cases) {
    std::string words;
    // The joined words only label a failure, to tell which row of the table it came from.
    for (std::string_view word : c.arguments) words += std::string(word) + " ";
    EXPECT_EQ(scanned(c.arguments), c.expected) << words;
  }
}

}  // namespace
}  // namespace tools
