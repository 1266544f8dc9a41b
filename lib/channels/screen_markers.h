// The screen-marker stage of the channel layer: the rows of a pager that wraps a long line and
// marks each row it wrapped onto with a "+" (mutt's built-in pager with `markers` set), copied
// from the screen, joined back into the line.
//
// A row that begins with a lone "+" goes on the row above it: no body line and no piece of an
// envelope line begins with "+" (a marker line begins with "+++ZQ", and a row that begins "++" is
// no marked row). Inside a section's body, a row of 1 to 67 digits is held until the next row
// shows whether it was wrapped; the rows are joined while they fit in 68 digits, and every
// joined line is held to the section's checks. An envelope line's rows are joined as the pieces
// of a cut are (the section reader hands them over without their markers).
//
// Contract: plain values; MarkedRows holds at most one line's digits and never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "vimbro/format.h"

namespace vimbro::detail {

// Whether text is a row that a pager marked as wrapped: a lone "+" and what the row holds.
bool is_marked_row(std::string_view text) noexcept;

// The rows of one body line, joined.
class MarkedRows {
 public:
  void start() noexcept { held_ = 0; }
  bool holding() const noexcept { return held_ != 0; }
  // Whether content (a body line after its frame) may be a row that the pager wrapped: 1 to 67
  // characters, none of them blank.
  static bool may_be_wrapped(std::string_view content) noexcept;
  // Whether row fits after what is held.
  bool fits(std::string_view row) const noexcept { return held_ + row.size() <= kLineDigits; }
  // row goes after what is held; the line so far.
  std::string_view add(std::string_view row) noexcept;
  // What is held, and nothing held from then on.
  std::string_view release() noexcept;

 private:
  std::array<char, kLineDigits> line_{};
  std::size_t held_ = 0;
};

}  // namespace vimbro::detail
