// The self-unpacking script's own code, damaged one character at a time: no damage gives a wrong
// file, and none gives status 0 without the files. The script checks its code (the shell function
// and the awk program in it) by length and two hashes before it runs it, and runs only what the
// check printed; the check itself and the lines around it are held to the same by this test.
//
// Each run bumps one character to the next printable one ("~" to a blank, a line end to a blank)
// and runs the script with dash and mawk, the fastest pair, four at a time. Every position of the
// lines outside the code (the comments, the line-end and locale lines, the check, the call of the
// code, the lines after the text) and of the shell part of the code (the temporary folder, the
// checks of the names and sizes, the moves) is bumped; of the awk program, every sixteenth, a
// spread over all of it, as a change of one byte there changes both hashes by its difference times a
// power of the base, which is never 0 modulo the prime: the positions that differ test the check
// alone, and all of them would take minutes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "run.h"
#include "shell_script.h"
#include "tempdir.h"

namespace script_code_test {
namespace {

using testkit::read_file;
using testkit::RunResult;
using testkit::TempDir;
using testkit::write_file;

std::string find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + std::string(name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

// The character that a run puts in place of c.
char bumped(char c) {
  if (c == '\n' || c == '~') return ' ';
  return static_cast<char>(c + 1);
}

// What one damaged script did, when it did what no damage may do.
struct Outcome {
  std::size_t position = 0;
  int status = 0;
  std::string err;
  std::vector<std::string> files;  // names, and "(other bytes)" after a name whose bytes differ
};

TEST(ScriptCode, NoCharacterOfTheCodeDamagedGivesAWrongFileOrSuccessWithoutTheFiles) {
  for (const char* program : {"dash", "mawk", "timeout"})
    if (find_program(program).empty()) GTEST_SKIP() << program << " is not installed";
  TempDir work;
  // The programs the script may use, as its only ones.
  testkit::make_folder(work.path("tools"));
  for (const char* tool : {"awk", "mkdir", "mv", "rm", "wc"}) {
    const std::string target = find_program(std::string(tool) == "awk" ? "mawk" : tool);
    ASSERT_EQ(::symlink(target.c_str(), work.path("tools/" + std::string(tool)).c_str()), 0) << tool;
  }
  // A small text of two files, as vimbro-encode writes it.
  const std::map<std::string, std::string> sent = {{"a.bin", testkit::random_bytes(60, 5)},
                                                   {"b.txt", "two\n"}};
  for (const auto& [name, bytes] : sent) write_file(work.path(name), bytes);
  const RunResult made =
      testkit::run_in(work.path(), VIMBRO_ENCODE_BINARY, {"--sh", "-o", "unpack.sh", "a.bin", "b.txt"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string script = read_file(work.path("unpack.sh"));

  // Where the text stands, and the awk program in the code.
  const std::string opening = "<<'" + std::string(encode_tool::kShellDelimiter) + "'; exit\n";
  const std::size_t text_from = script.find(opening);
  ASSERT_NE(text_from, std::string::npos);
  const std::size_t text_to =
      script.find("\n" + std::string(encode_tool::kShellDelimiter) + "\n", text_from) + 1;
  ASSERT_GT(text_to, text_from);
  const std::size_t program_from = script.find("'", script.find(" -v first_line="));
  const std::size_t program_to = script.find("' ||", program_from);
  ASSERT_NE(program_from, std::string::npos);
  ASSERT_NE(program_to, std::string::npos);
  std::vector<std::size_t> positions;
  for (std::size_t at = 0; at < script.size(); ++at) {
    if (at >= text_from + opening.size() && at < text_to) continue;
    if (at > program_from && at < program_to && (at - program_from) % 16 != 0) continue;
    positions.push_back(at);
  }
  ASSERT_GT(positions.size(), 6000u);

  const std::string dash = find_program("dash");
  const std::string timeout = find_program("timeout");
  auto unpack = [&](const std::string& path, const std::string& out) {
    std::filesystem::remove_all(out);
    testkit::make_folder(out);
    return testkit::run({timeout, "20", dash, path},
                        {.directory = out, .environment = {"PATH=" + work.path("tools"), "LC_ALL=C.UTF-8"}});
  };
  // Undamaged, it writes the files.
  const RunResult whole = unpack(work.path("unpack.sh"), work.path("out"));
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (const auto& [name, bytes] : sent) EXPECT_EQ(read_file(work.path("out/" + name)), bytes) << name;
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::vector<Outcome> wrong;
  std::size_t runs = 0;
  std::size_t written = 0;
  auto worker = [&](unsigned id) {
    const std::string folder = work.path("worker-" + std::to_string(id));
    testkit::make_folder(folder);
    const std::string out = folder + "/out";
    const std::string damaged_path = folder + "/unpack.sh";
    for (std::size_t index; (index = next++) < positions.size();) {
      const std::size_t at = positions[index];
      std::string damaged = script;
      damaged[at] = bumped(damaged[at]);
      write_file(damaged_path, damaged);
      const RunResult result = unpack(damaged_path, out);
      Outcome outcome{at, result.status, result.err, {}};
      bool other = false;
      for (const std::string& name : testkit::files_in(out)) {
        const auto file = sent.find(name);
        const bool same = file != sent.end() && std::filesystem::is_regular_file(out + "/" + name) &&
                          read_file(out + "/" + name) == file->second;
        outcome.files.push_back(same ? name : name + " (other bytes)");
        other = other || !same;
      }
      // Nothing written beside the folder: not the script itself (a redirection to "$0"), nor a file
      // next to it.
      if (read_file(damaged_path) != damaged) {
        outcome.files.push_back("the script itself");
        other = true;
      }
      if (testkit::files_in(folder) != std::vector<std::string>{"out", "unpack.sh"}) {
        outcome.files.push_back("a file beside the script");
        other = true;
      }
      const bool all = !other && outcome.files.size() == sent.size();
      const std::lock_guard<std::mutex> held(lock);
      ++runs;
      written += all;
      if (other || (result.status == 0 && !all)) wrong.push_back(std::move(outcome));
    }
  };
  std::vector<std::thread> workers;
  for (unsigned id = 0; id < 4; ++id) workers.emplace_back(worker, id);
  for (std::thread& thread : workers) thread.join();

  EXPECT_EQ(runs, positions.size());
  for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) {
    const Outcome& outcome = wrong[i];
    const std::size_t line_start = outcome.position == 0 ? 0 : script.rfind('\n', outcome.position - 1) + 1;
    std::string files;
    for (const std::string& file : outcome.files) files += " [" + file + "]";
    ADD_FAILURE() << "position " << outcome.position << " ('" << script[outcome.position] << "' to '"
                  << bumped(script[outcome.position]) << "') in the line \""
                  << script.substr(line_start, script.find('\n', line_start) - line_start) << "\": status "
                  << outcome.status << ", files" << files << "\n"
                  << outcome.err;
  }
  EXPECT_EQ(wrong.size(), 0u);
  // Most damage is refused; some (a comment of the first lines, say) leaves the script as it was.
  EXPECT_LT(written, runs / 4);
}

}  // namespace
}  // namespace script_code_test
