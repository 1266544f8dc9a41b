// Messages on standard error, and the words for what went wrong with an output.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "output.h"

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

std::string describe_opening(const Opening& opening, const std::string& shown) {
  switch (opening.outcome) {
    case Opening::Outcome::kOpened:
      return "";
    case Opening::Outcome::kStreamFailed:
      return shown + ": " + reason(opening.error);
    case Opening::Outcome::kFolder:
      return shown + " is a folder; not replaced";
    case Opening::Outcome::kExists:
      return shown + " exists; not replaced (use -f to replace it)";
    case Opening::Outcome::kCreateFailed:
      return "cannot create a file beside " + shown + ": " + reason(opening.error);
  }
  return shown + ": " + reason(opening.error);
}

std::string commit_failure(int error) {
  return error == EEXIST ? "appeared meanwhile; not replaced" : reason(error);
}

}  // namespace tools
