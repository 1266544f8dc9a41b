// The ending signals over POSIX.
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/posix/ending_signals.h"
#include "platform/signals.h"

namespace platform {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The file to remove, for the signal handler: a fixed buffer, as the handler may only call
// async-signal-safe functions.
char file_to_remove[PATH_MAX + 64];

void remove_and_reraise(int signal_number) {
  if (file_to_remove[0] != '\0') ::unlink(file_to_remove);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void end_as_broken_pipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  std::raise(SIGPIPE);
  // Only a parent that made SIGPIPE ignored for good gets here.
  std::_Exit(1);
}

void remove_file_on_ending_signals() {
  for (int signal_number : kEndingSignals) std::signal(signal_number, remove_and_reraise);
}

bool set_file_to_remove(std::string_view path) {
  if (path.size() >= sizeof file_to_remove || path.find('\0') != std::string_view::npos) {
    file_to_remove[0] = '\0';
    return false;
  }
  // The end first, so that a signal in the middle never sees a name cut short without its end.
  file_to_remove[0] = '\0';
  file_to_remove[path.size()] = '\0';
  std::memcpy(file_to_remove + 1, path.data() + 1, path.empty() ? 0 : path.size() - 1);
  if (!path.empty()) file_to_remove[0] = path[0];
  return true;
}

void clear_file_to_remove() { file_to_remove[0] = '\0'; }

}  // namespace platform

namespace posix {

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : platform::kEndingSignals) sigaddset(&ending, signal_number);
  ::sigprocmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace posix
