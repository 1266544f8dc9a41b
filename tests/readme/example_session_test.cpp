// The README's example session, run as written: every command of its section "Example session",
// in order, in one bash, in a folder that holds build/ with the three programs and a copy of the
// README (as the source tree does where a reader types them), and what each printed, standard
// output and standard error as a terminal shows them together, held to what the README shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "run.h"
#include "tempdir.h"

namespace {

struct Step {
  std::string command;
  std::string output;  // what the README shows after the command, up to the next prompt
};

// The section of the README from its heading up to the next heading of its level.
std::string section(const std::string& readme, const std::string& heading) {
  const std::size_t from = readme.find("\n" + heading + "\n");
  if (from == std::string::npos) return "";
  const std::size_t to = readme.find("\n## ", from + 1);
  return readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The lines of the section's code blocks (indented by four blanks), the indent taken off, one
// block after another as one transcript. An empty line belongs to a block when the block goes on
// after it.
std::vector<std::string> transcript(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::vector<std::string> blanks;  // empty lines seen inside a block, kept if it goes on
  bool in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    ", 0) == 0) {
      if (in_block) lines.insert(lines.end(), blanks.begin(), blanks.end());
      blanks.clear();
      lines.push_back(line.substr(4));
      in_block = true;
    } else if (line.empty() && in_block) {
      blanks.push_back("");
    } else {
      in_block = false;
      blanks.clear();
    }
  }
  return lines;
}

// The commands and their outputs. A prompt "$ " starts a command, at the start of a line or
// after output that ended without a line end (vimbro's dots); a "$" that ends a line is such a
// prompt with no command after it.
std::vector<Step> steps_of(const std::vector<std::string>& lines) {
  std::vector<Step> steps;
  std::string pending;  // output before the first prompt
  for (const std::string& line : lines) {
    std::size_t prompt = line.find("$ ");
    const bool bare = prompt == std::string::npos && !line.empty() && line.back() == '$';
    if (bare) prompt = line.size() - 1;
    if (prompt == std::string::npos) {
      (steps.empty() ? pending : steps.back().output) += line + "\n";
      continue;
    }
    (steps.empty() ? pending : steps.back().output) += line.substr(0, prompt);
    const std::string command = bare ? "" : line.substr(prompt + 2);
    if (!command.empty()) steps.push_back({command, ""});
  }
  EXPECT_EQ(pending, "") << "output before the session's first command";
  return steps;
}

// What a terminal shows of output: a CR before a line end shows nothing.
std::string as_shown(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

TEST(ReadmeExampleSession, EveryCommandPrintsWhatTheReadmeShows) {
  const std::string readme = testkit::read_file(std::string(VIMBRO_SOURCE_DIR) + "/README.md");
  const std::vector<Step> steps = steps_of(transcript(section(readme, "## Example session")));
  // The session encodes, decodes, refuses damage, rebuilds from repair data and joins parts.
  ASSERT_GE(steps.size(), 20u) << "the README's example session was not found";

  testkit::TempDir folder;
  testkit::make_folder(folder.path("build"));
  for (const auto& [name, path] :
       std::vector<std::pair<std::string, std::string>>{{"vimbro", VIMBRO_BINARY},
                                                        {"vimbro-encode", VIMBRO_ENCODE_BINARY},
                                                        {"vimbro-decode", VIMBRO_DECODE_BINARY}})
    ASSERT_EQ(::symlink(path.c_str(), folder.path("build/" + name).c_str()), 0) << name;
  testkit::write_file(folder.path("README.md"), readme);

  // Each command after a mark of its own on standard output; the status of the command before
  // is handed on across the mark, for the session's "echo $?".
  std::string script = "exec 2>&1\n";
  for (std::size_t i = 0; i < steps.size(); ++i)
    script += "session_status=$?; printf '\\036'; (exit $session_status)\n" + steps[i].command + "\n";
  script += "printf '\\036'\n";
  testkit::write_file(folder.path("session.sh"), script);

  const testkit::RunResult result =
      testkit::run({"timeout", "120", "bash", "--norc", "--noprofile", "session.sh"},
                   {.directory = folder.path(), .environment = {"LC_ALL=C"}});
  std::vector<std::string> outputs;
  std::istringstream marked(result.out);
  for (std::string piece; std::getline(marked, piece, '\036');) outputs.push_back(piece);
  // The piece before the first mark is empty; one after each command.
  ASSERT_EQ(outputs.size(), steps.size() + 1) << result.out;
  EXPECT_EQ(outputs[0], "");
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(as_shown(outputs[i + 1]), steps[i].output) << "$ " << steps[i].command;
}

}  // namespace
