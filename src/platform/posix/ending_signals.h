// The signals that end a program, over POSIX: the one list of them, and a hold on them for the
// few calls that must not be cut apart.
#pragma once

#include <csignal>

namespace posix {

// Every signal that ends a program by default and that a program can catch: SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, where the
// system has them SIGIO, SIGPWR and SIGSTKFLT, and the real-time signals. Not SIGPIPE, which the
// programs ignore and answer as the error EPIPE, nor the signals of a fault of the program itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT), which are left to the system, its
// core dumps and its debuggers. platform::remove_file_on_ending_signals() and EndingSignalsHeld
// both take them from here.
sigset_t ending_signals();

// While it lives, the ending signals wait (they arrive when it goes), so that the requests made
// meanwhile run to their end together.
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
