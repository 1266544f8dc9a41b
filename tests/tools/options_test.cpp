// The options that --help lists are exactly those the program takes, and those that its bash
// completion offers. An option is tried by putting it before --help: a program that takes it
// answers the help, one that does not answers a usage error.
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
