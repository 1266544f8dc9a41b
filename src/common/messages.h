// What the tools tell their user, and how they set up their process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Writes "program: message" and a line end to standard error, in one write.
void say(std::string_view program, std::string_view message);

// The system's words for an errno value.
std::string reason(int error);

// The command-line words, less the program's name, as UTF-8 where the system has wide words.
std::vector<std::string> arguments(int argc, char* argv[]);

// Opens a closed standard descriptor on /dev/null, so that no file opened later takes its
// number and receives what was meant for the console; and makes a reader of standard output
// that goes away a write error to report rather than a silent death. On Windows the standard
// streams are put in binary mode.
void prepare_process();

}  // namespace tools
