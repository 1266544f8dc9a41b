// The ending signals over POSIX.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/posix/ending_signals.h"
#include "platform/signals.h"

namespace platform {

namespace {

// The file to remove, for the signal handler: a fixed buffer, as the handler may only call
// async-signal-safe functions.
char file_to_remove[PATH_MAX + 64];

void remove_and_reraise(int signal_number) {
  const int saved_errno = errno;
  if (file_to_remove[0] != '\0') ::unlink(file_to_remove);
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(signal_number, &by_default, nullptr);
  // The signal waits while its handler runs, and ends the program as it would have once the
  // handler returns.
  ::raise(signal_number);
  errno = saved_errno;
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
  const sigset_t ending = posix::ending_signals();
  struct sigaction removing {};
  removing.sa_handler = remove_and_reraise;
  // One ending signal at a time: a second waits for the first to have removed the file.
  removing.sa_mask = ending;
  removing.sa_flags = SA_RESTART;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&ending, signal_number) != 1) continue;
    // A signal that the program was started with ignored (nohup, a background job of a shell
    // without job control, trap '' INT) stays ignored: whoever started it asked for that.
    struct sigaction inherited {};
    if (::sigaction(signal_number, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &removing, nullptr);
  }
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

sigset_t ending_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ})
    sigaddset(&ending, signal_number);
#ifdef SIGIO
  sigaddset(&ending, SIGIO);
#endif
#ifdef SIGPWR
  sigaddset(&ending, SIGPWR);
#endif
#ifdef SIGSTKFLT
  sigaddset(&ending, SIGSTKFLT);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    sigaddset(&ending, signal_number);
#endif
  return ending;
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t ending = ending_signals();
  ::sigprocmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace posix
