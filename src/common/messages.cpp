// Messages on standard error.
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace tools {

namespace {

bool line_open = false;

}  // namespace

void set_line_open(bool open) { line_open = open; }

void say(std::string_view program, std::string_view message) {
  std::string line;
  line.reserve(program.size() + message.size() + 4);
  if (line_open) line.append("\n");
  line_open = false;
  line.append(program).append(": ").append(message).append("\n");
  // Standard error is unbuffered: the line goes out in one write.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace tools
