// Runs a program as a child process and captures what it wrote, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace testkit {

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
  std::string directory{};  // working directory; empty: the test's own
  std::string stdin_path = "/dev/null";
  std::string stdout_path{};  // empty: captured into RunResult::out
  // Variables for the program, each "NAME=value", over (in place of the same names in) the
  // test's own environment.
  std::vector<std::string> environment{};
};

RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs program with arguments in directory.
inline RunResult run_in(const std::string& directory, const std::string& program,
                        std::vector<std::string> arguments, RunOptions options = {}) {
  arguments.insert(arguments.begin(), program);
  options.directory = directory;
  return run(arguments, options);
}

}  // namespace testkit
