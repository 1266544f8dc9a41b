// The process set-up that every program of the project does first, and what it remembers.
// One implementation per system: posix/process.cpp, win32/process.cpp.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Opens a closed standard descriptor on /dev/null, so that no file opened later takes its
// number and receives what was meant for the console, and remembers that it was closed; and
// makes a reader of standard output that goes away an error to handle (EPIPE) rather than a
// death in the middle of a write. On Windows the standard streams are put in binary mode.
// Call it once, before anything is opened; its system calls are part of what the classic
// program is known by (one fcntl per standard descriptor, then one sigaction).
void prepare_process();

// Whether standard descriptor number (0, 1 or 2) was closed when the program started: it is
// then neither read nor written, and an attempt is an error (EBADF). Any other number: false.
bool standard_descriptor_closed(int number);

// Whether standard error is a terminal.
bool error_is_terminal();

// The command-line words, less the program's name, as UTF-8 where the system has wide words
// (Windows reads its own wide command line and ignores argv).
std::vector<std::string> command_line_words(int argc, char* argv[]);

}  // namespace platform
