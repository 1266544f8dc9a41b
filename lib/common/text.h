// Small facts of a line of text that every layer reads alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace vimbro::detail {

// text without the blanks and tabs at its end: what a channel may add to a line, and what no
// line of the format ends in.
inline std::string_view without_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(0, end);
}

}  // namespace vimbro::detail
