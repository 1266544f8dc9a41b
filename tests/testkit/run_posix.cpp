// Child processes for end-to-end tests over POSIX: posix_spawn, standard output and error in files.
#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdir.h"

extern char** environ;

namespace testkit {

namespace {

// The test's environment with the variables of extra in place of those of the same names.
std::vector<char*> environment_with(const std::vector<std::string>& extra) {
  std::vector<char*> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    bool replaced = false;
    for (const std::string& given : extra)
      replaced = replaced || given.substr(0, given.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
    if (!replaced) variables.push_back(*variable);
  }
  for (const std::string& given : extra) variables.push_back(const_cast<char*>(given.c_str()));
  variables.push_back(nullptr);
  return variables;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  TempDir capture;
  const std::string out_path = options.stdout_path.empty() ? capture.path("stdout") : options.stdout_path;
  const std::string err_path = capture.path("stderr");

  // Standard input is opened here rather than in the child, so that a file such as
  // /proc/self/mem is the test's own, whichever way posix_spawn makes the child (an emulator
  // makes it by fork, whose memory is gone once it has started the program).
  const bool relative =
      !options.directory.empty() && !options.stdin_path.empty() && options.stdin_path.front() != '/';
  const std::string stdin_path = relative ? options.directory + "/" + options.stdin_path : options.stdin_path;
  const int stdin_fd = ::open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (stdin_fd < 0) throw std::runtime_error("cannot open " + stdin_path);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::vector<char*> variables = environment_with(options.environment);
  pid_t pid;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(stdin_fd);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
  }
  RunResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (options.stdout_path.empty()) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace testkit
