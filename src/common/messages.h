// What the tools tell their user, and how they set up their process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Writes "program: message" and a line end to standard error, in one write; first a line end
// when a progress line is open there.
void say(std::string_view program, std::string_view message);

// Whether a progress line without its line end is on standard error, for say().
void set_line_open(bool open);

// The system's words for an errno value.
std::string reason(int error);

// The command-line words, less the program's name, as UTF-8 where the system has wide words.
std::vector<std::string> arguments(int argc, char* argv[]);

// Opens a closed standard descriptor on /dev/null, so that no file opened later takes its
// number and receives what was meant for the console, and remembers that it was closed; and
// makes a reader of standard output that goes away an error to handle (EPIPE) rather than a
// death in the middle of a write. On Windows the standard streams are put in binary mode.
void prepare_process();

// Whether standard descriptor number (0, 1 or 2) was closed when the program started: it is
// then neither read nor written, and an attempt is an error (EBADF).
bool standard_descriptor_closed(int number);

// Whether standard error is a terminal.
bool error_is_terminal();

// Ends the program as one whose output's reader has gone ends (POSIX: killed by SIGPIPE, status
// 141 in a shell; Windows: status 1), with no message: the reader chose to stop. Whatever should
// not be left behind must be dropped first.
[[noreturn]] void end_as_broken_pipe();

}  // namespace tools
