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

struct Opening;

// What a failed open_destination() (output.h) means, naming the destination as shown.
std::string describe_opening(const Opening& opening, const std::string& shown);

// What a failed Output::commit() means, in words.
std::string commit_failure(int error);

}  // namespace tools
