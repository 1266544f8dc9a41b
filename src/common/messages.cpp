// Messages on standard error.
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace tools {

void say(std::string_view program, std::string_view message) {
  std::string line;
  line.reserve(program.size() + message.size() + 3);
  line.append(program).append(": ").append(message).append("\n");
  // Standard error is unbuffered: the line goes out in one write.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace tools
