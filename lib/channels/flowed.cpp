// format=flowed's soft line breaks joined, and a flowed reader's quote undone.
#include "channels/flowed.h"

#include <algorithm>

namespace vimbro::detail {

// Each leading "> " shrinks to ">": "> > 9[6" puts ">>" in room, then copies "9[6" behind it,
// giving ">>9[6". The result views room when something was undone, otherwise content, so both must
// outlive it.
std::string_view undo_flowed_quote(std::string_view content, std::array<char, kLineDigits + 1>& room) {
  if (!content.starts_with("> ")) return content;
  std::size_t length = 0;
  std::size_t at = 0;
  while (content.substr(at).starts_with("> ") && at + 2 < content.size() && length < room.size()) {
    room[length++] = '>';
    at += 2;
  }
  // A "> " before the end of the line, or before another blank, is no quote a reader drew.
  if (at == 0 || at >= content.size() || content[at] == ' ') return content;
  const std::string_view rest = content.substr(at);
  // Too long for room: content comes back whole, though room has already been written to.
  if (length + rest.size() > room.size()) return content;
  std::copy(rest.begin(), rest.end(), room.begin() + static_cast<std::ptrdiff_t>(length));
  return {room.data(), length + rest.size()};
}

bool FlowedJoiner::is_soft_broken(std::string_view content) noexcept {
  if (content.size() < 2 || content.size() > kLineDigits || content.back() != ' ') return false;
  // The last blank is left out of the search, so a second trailing blank makes this false.
  return content.substr(0, content.size() - 1).find_first_of(" \t") == std::string_view::npos;
}

bool FlowedJoiner::fits(std::string_view piece) const noexcept {
  const std::size_t length = piece.ends_with(' ') ? piece.size() - 1 : piece.size();
  return held_ + length <= kLineDigits;
}

std::string_view FlowedJoiner::add(std::string_view piece) noexcept {
  if (piece.ends_with(' ')) piece.remove_suffix(1);
  // held_ never exceeds kLineDigits, so the subtraction cannot wrap. Digits beyond the room are
  // dropped silently; fits() tells beforehand.
  const std::size_t length = std::min(piece.size(), kLineDigits - held_);
  std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(length),
            line_.begin() + static_cast<std::ptrdiff_t>(held_));
  held_ += length;
  return {line_.data(), held_};
}

std::string_view FlowedJoiner::release() noexcept {
  const std::size_t held = held_;
  // Only the count is reset: the returned view stays readable until a later add() overwrites line_
  // from its start.
  held_ = 0;
  return {line_.data(), held};
}

}  // namespace vimbro::detail
