// The options that --help lists are exactly those the program takes, those that its bash
// completion offers, and those that its manual page and the README name. An option is tried by putting it
// before --help: a program that takes it answers the help, one that does not answers a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "run.h"
#include "tempdir.h"

namespace {

struct Listed {
  std::string form;  // "-n" or "--name"
  bool takes_value;
};

// The options of the lines of --help that begin with blanks and a "-".
std::vector<Listed> listed_options(const std::string& help) {
  std::vector<Listed> listed;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start == 0 || line[start] != '-') continue;
    // "-n, --name=NAME   text": the forms end at the first double blank; both take the value.
    const std::string forms_text = line.substr(start, line.find("  ", start) - start);
    const bool takes_value = forms_text.find('=') != std::string::npos;
    std::istringstream forms(forms_text);
    for (std::string form; std::getline(forms >> std::ws, form, ',');)
      listed.push_back({form.substr(0, form.find('=')), takes_value});
  }
  return listed;
}

testkit::RunResult run_program(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  return testkit::run(arguments);
}

class Options : public ::testing::TestWithParam<const char*> {};

TEST_P(Options, HelpListsEveryOptionTheProgramTakesAndNoOther) {
  const std::string program = GetParam();
  const testkit::RunResult help = run_program(program, {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::vector<Listed> listed = listed_options(help.out);
  ASSERT_GE(listed.size(), 6u) << help.out;
  std::set<char> letters;
  std::set<char> long_initials;
  for (const Listed& option : listed) {
    std::vector<std::string> arguments{option.form};
    if (option.takes_value) arguments.push_back("value");
    if (option.form != "--help" && option.form != "-h" && option.form != "--version")
      arguments.push_back("--help");
    const testkit::RunResult tried = run_program(program, arguments);
    EXPECT_EQ(tried.status, 0) << option.form << ": " << tried.err;
    EXPECT_EQ(tried.err, "") << option.form;
    if (option.form.starts_with("--")) {
      long_initials.insert(option.form[2]);
      // With "=", a value goes in the same word; without a value, "=" is refused.
      const testkit::RunResult joined = run_program(program, {option.form + "=value", "--help"});
      EXPECT_EQ(joined.status, option.takes_value ? 0 : 2) << option.form << ": " << joined.err;
    } else {
      letters.insert(option.form[1]);
    }
  }
  // Every other letter is refused, and every long option that starts no listed one.
  for (char letter = '0'; letter <= 'z'; ++letter) {
    if (!std::isalnum(static_cast<unsigned char>(letter)) || letters.count(letter) != 0) continue;
    const testkit::RunResult tried = run_program(program, {std::string("-") + letter, "--help"});
    EXPECT_EQ(tried.status, 2) << letter;
    EXPECT_NE(tried.err.find("invalid option"), std::string::npos) << letter << tried.err;
    if (long_initials.count(letter) != 0) continue;
    const testkit::RunResult tried_long = run_program(program, {std::string("--") + letter, "--help"});
    EXPECT_EQ(tried_long.status, 2) << letter;
    EXPECT_NE(tried_long.err.find("unrecognized option"), std::string::npos) << letter << tried_long.err;
  }
}

// What the bash completion offers for the words, one per line, run in folder.
std::set<std::string> completions(const testkit::TempDir& folder, const std::string& program,
                                  const std::string& words) {
  const testkit::RunResult result = testkit::run(
      {"bash", "-c",
       "source \"$0\"; COMP_WORDS=(\"$1\" " + words +
           "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vimbro; printf '%s\\n' \"${COMPREPLY[@]}\"",
       VIMBRO_COMPLETION, program},
      {.directory = folder.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  std::set<std::string> offered;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) offered.insert(line);
  return offered;
}

TEST_P(Options, BashCompletionOffersTheOptionsOfHelpAndFilesForOperands) {
  const std::string program = GetParam();
  std::set<std::string> forms;
  for (const Listed& option : listed_options(run_program(program, {"--help"}).out)) forms.insert(option.form);
  testkit::TempDir folder;
  testkit::write_file(folder.path("alpha.txt"), "a");
  testkit::write_file(folder.path("alpine.vim"), "b");
  testkit::write_file(folder.path("beta.bin"), "c");
  testkit::write_file(folder.path("-dash"), "d");
  const std::string name = program.substr(program.rfind('/') + 1);
  EXPECT_EQ(completions(folder, name, "-"), forms);
  EXPECT_EQ(completions(folder, name, "alpha.txt -"), forms);
  std::set<std::string> long_forms;
  for (const std::string& form : forms)
    if (form.starts_with("--")) long_forms.insert(form);
  EXPECT_EQ(completions(folder, name, "--"), long_forms);
  EXPECT_EQ(completions(folder, name, "al"), (std::set<std::string>{"alpha.txt", "alpine.vim"}));
  EXPECT_EQ(completions(folder, name, "-f b"), std::set<std::string>{"beta.bin"});
  EXPECT_EQ(completions(folder, name, "-o al"), (std::set<std::string>{"alpha.txt", "alpine.vim"}));
  EXPECT_EQ(completions(folder, name, "--output = al"), (std::set<std::string>{"alpha.txt", "alpine.vim"}));
  // A header name is anything: nothing is offered for it.
  if (name == "vimbro-encode") {
    EXPECT_EQ(completions(folder, name, "-n al"), std::set<std::string>{});
  }
  // After "--" a word that starts with "-" is a file.
  EXPECT_EQ(completions(folder, name, "-- -"), std::set<std::string>{"-dash"});
  // The decoder's -C takes a folder: folders alone are offered.
  if (name == "vimbro-decode") {
    testkit::make_folder(folder.path("alps"));
    EXPECT_EQ(completions(folder, name, "-C al"), std::set<std::string>{"alps"});
    EXPECT_EQ(completions(folder, name, "--directory = al"), std::set<std::string>{"alps"});
    EXPECT_EQ(completions(folder, name, "--dir al"), std::set<std::string>{"alps"});
  }
}

// The text between the first line that starts with start and the next line that starts with end.
std::string part_of(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find("\n" + start);
  if (from == std::string::npos) return "";
  const std::size_t to = text.find("\n" + end, from + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The text of a manual page with its escaped hyphens as hyphens.
std::string manual_text(const std::string& name) {
  std::string text = testkit::read_file(std::string(VIMBRO_SOURCE_DIR) + "/man/" + name + ".1");
  for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

TEST_P(Options, TheManualPageAndTheReadmeNameEveryOptionOfHelp) {
  const std::string program = GetParam();
  const std::string name = program.substr(program.rfind('/') + 1);
  const std::string help = run_program(program, {"--help"}).out;
  const std::string manual = manual_text(name);
  const std::string synopsis = part_of(manual, ".SH SYNOPSIS", ".SH ");
  const std::string options = part_of(manual, ".SH OPTIONS", ".SH ");
  // The README gives each tool's synopsis; doc/tools.md, the tools in full, every long option.
  const std::string readme_part =
      part_of(testkit::read_file(std::string(VIMBRO_SOURCE_DIR) + "/README.md"), "## " + name, "## ");
  const std::string readme_section =
      part_of(testkit::read_file(std::string(VIMBRO_SOURCE_DIR) + "/doc/tools.md"), "## " + name, "## ");
  // The synopsis in the README: the first line of the section that starts with four blanks.
  const std::string readme_synopsis = part_of(readme_part, "    " + name, "\n");
  ASSERT_FALSE(synopsis.empty() || options.empty() || readme_synopsis.empty()) << name;
  std::istringstream lines(help);
  std::size_t seen = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<Listed> forms = listed_options(line + "\n");
    if (forms.empty()) continue;
    ++seen;
    // A synopsis names an option by its short form where it has one.
    const std::string& shown = forms.front().form;
    const bool answers = shown == "-h" || shown == "--version";
    if (!answers) {
      EXPECT_NE(synopsis.find("[ " + shown), std::string::npos) << name << " synopsis: " << shown;
      EXPECT_NE(readme_synopsis.find("[" + shown), std::string::npos)
          << name << " README synopsis: " << shown;
    }
    for (const Listed& form : forms) {
      if (!form.form.starts_with("--")) continue;
      EXPECT_NE(options.find(form.form), std::string::npos) << name << " OPTIONS: " << form.form;
      EXPECT_NE(readme_section.find("`" + form.form + "`"), std::string::npos)
          << name << " doc/tools.md: " << form.form;
    }
  }
  EXPECT_GE(seen, 6u);
}

INSTANTIATE_TEST_SUITE_P(Tools, Options, ::testing::Values(VIMBRO_ENCODE_BINARY, VIMBRO_DECODE_BINARY));

TEST(Completion, TheClassicProgramHasOnlyFileOperands) {
  testkit::TempDir folder;
  testkit::write_file(folder.path("alpha.txt"), "a");
  testkit::write_file(folder.path("-dash"), "d");
  EXPECT_EQ(completions(folder, "vimbro", "al"), std::set<std::string>{"alpha.txt"});
  EXPECT_EQ(completions(folder, "vimbro", "alpha.txt -"), std::set<std::string>{"-dash"});
}

}  // namespace
