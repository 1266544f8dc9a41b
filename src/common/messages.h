// What the tools tell their user.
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

}  // namespace tools
