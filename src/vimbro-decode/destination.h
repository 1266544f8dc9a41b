// Where a decoded file goes: the name that -o gives, or the last component of its header name in
// the current folder; and how the messages show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "options.h"

namespace decode_tool {

struct Destination {
  std::string path;     // empty when refused
  std::string shown;    // as messages show it
  std::string refusal;  // why not, when refused
};

// The destination of the file named name in the header, the ordinal-th that the run writes (from
// 1): -o names one output only.
Destination choose_destination(const Options& options, std::string_view name, std::size_t ordinal);

}  // namespace decode_tool
