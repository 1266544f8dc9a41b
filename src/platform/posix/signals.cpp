// The ending signals over POSIX.
#include <csignal>
#include <cstdlib>

#include "platform/signals.h"

namespace platform {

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

}  // namespace platform
