// Names shown in UTF-8 or escaped, as the system shows what the tools write.
#include "shown_names.h"

#include "platform/charset.h"
#include "vimbro/names.h"

namespace tools {

namespace {

bool in_utf8 = false;

}  // namespace

void choose_how_names_are_shown() { in_utf8 = platform::shows_utf8(); }

std::string shown_name(std::string_view name) {
  return in_utf8 ? vimbro::printable_utf8(name) : vimbro::printable(name);
}

std::string shown_file(std::string_view name, std::string_view stream_name) {
  return name == "-" ? std::string(stream_name) : shown_name(name);
}

}  // namespace tools
