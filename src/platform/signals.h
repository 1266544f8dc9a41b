// What the programs do about the signals (or, on Windows, the console events) that end them.
// One implementation per system: posix/signals.cpp, win32/signals.cpp.
#pragma once

namespace platform {

// Ends the program as one whose output's reader has gone ends (POSIX: killed by SIGPIPE, status
// 141 in a shell; Windows: status 1), with no message: the reader chose to stop. Whatever should
// not be left behind must be dropped first.
[[noreturn]] void end_as_broken_pipe();

}  // namespace platform
