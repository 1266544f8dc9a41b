// A pager's marked rows joined back into their lines.
#include "channels/screen_markers.h"

#include <algorithm>

namespace vimbro::detail {

// The size test comes first, so text[1] is there to read; a "+" alone is no marked row.
bool is_marked_row(std::string_view text) noexcept {
  return text.size() >= 2 && text[0] == '+' && text[1] != '+';
}

bool MarkedRows::may_be_wrapped(std::string_view content) noexcept {
  return !content.empty() && content.size() < kLineDigits &&
         content.find_first_of(" \t") == std::string_view::npos && !content.starts_with('+');
}

// What goes beyond the room left is dropped, so fits() is to be asked first: with 60 held, a row
// of 10 adds 8.
std::string_view MarkedRows::add(std::string_view row) noexcept {
  const std::size_t length = std::min(row.size(), kLineDigits - held_);
  std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(length),
            line_.begin() + static_cast<std::ptrdiff_t>(held_));
  held_ += length;
  return {line_.data(), held_};
}

// Only the count is reset; the view stays readable until the next add() writes over line_.
std::string_view MarkedRows::release() noexcept {
  const std::size_t held = held_;
  held_ = 0;
  return {line_.data(), held};
}

}  // namespace vimbro::detail
