// The signals that end a program, held back over POSIX for the few calls that must not be cut
// apart.
#pragma once

#include <csignal>

namespace posix {

// While it lives, SIGINT, SIGTERM and SIGHUP wait (they arrive when it goes), so that the
// requests made meanwhile run to their end together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace posix
