// A tool started in a child process that the test can signal while it runs: its standard input
// is a pipe that the test writes and closes, its dispositions of signals are chosen by the test
// as a parent (nohup, a shell's trap '') would choose them. Over POSIX.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdir.h"

namespace tools_test {

class StartedTool {
 public:
  // Starts argv (argv[0] a path) in directory, with the signals of ignored ignored and every
  // other signal at its default, none blocked, and without core dumps. Standard output and error
  // go to files of a folder of its own.
  StartedTool(const std::vector<std::string>& argv, const std::string& directory,
              const std::vector<int>& ignored) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    read_end_ = ends[0];
    write_end_ = ends[1];
    const std::string out = capture_.path("stdout");
    const std::string err = capture_.path("stderr");
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls from here on.
    ::dup2(read_end_, STDIN_FILENO);
    ::close(read_end_);
    ::close(write_end_);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0)
      ::_exit(126);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
      ::signal(signal_number, SIG_DFL);
    }
    for (const int signal_number : ignored) ::signal(signal_number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execv(words[0], words.data());
    ::_exit(127);
  }

  ~StartedTool() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_input();
    if (read_end_ >= 0) ::close(read_end_);
  }

  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes bytes to the tool's standard input and waits (at most 20 s) until the tool has read
  // them all; false when it did not, or has ended.
  bool feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(write_end_, bytes.data(), bytes.size());
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return eventually([&] {
             int unread = -1;
             return ended() || (::ioctl(read_end_, FIONREAD, &unread) == 0 && unread == 0);
           }) &&
           !ended();
  }

  void close_input() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
  }

  // Waits for the tool to end, at most 20 s (then it is killed): its exit status, or 128 + the
  // signal that ended it, as a shell gives it; -1 when it had to be killed.
  int finish() {
    close_input();
    if (pid_ <= 0) return -1;
    if (!eventually([&] { return ended(); })) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      status_ = kKilled;
    }
    return status_;
  }

  // Whether the tool has ended (its status is then kept for finish()).
  bool ended() {
    if (status_ != kRunning) return true;
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  std::string err() const { return testkit::read_file(capture_.path("stderr")); }

  // Polls condition until it holds, at most 20 s: a guard against a tool that hangs, never a
  // measure of time.
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

 private:
  testkit::TempDir capture_;
  int read_end_ = -1;
  int write_end_ = -1;
  static constexpr int kRunning = -2;
  static constexpr int kKilled = -1;
  pid_t pid_ = -1;
  int status_ = kRunning;
};

// The processes that process pid has started and that still run.
inline std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

}  // namespace tools_test
