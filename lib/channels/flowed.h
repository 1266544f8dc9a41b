// The flowed stage of the channel layer: what format=flowed mail (RFC 3676) does to a text's body
// lines, undone.
//   - A writer breaks a line that is too long for its width (below 68 columns) into pieces, each
//     but the last ending in a blank (a soft line break); with DelSp=yes that blank is no
//     character of the line, and a reader deletes it when it joins the pieces. No body line holds
//     a blank, so a piece of a body line ends in the one blank of its soft break, and the pieces
//     are joined without it. (Without DelSp a writer breaks only after a blank, which no body
//     line holds: its body lines stand whole.) A piece that began with ">" or a blank is
//     space-stuffed, its blank taken off as the frame stage takes it off.
//   - A reader that shows flowed text draws each ">" of the quote depth as "> ": a body line
//     that begins with ">" (a digit) in a reply quoted ">" came as ">>9[6…" and is shown as
//     "> > 9[6…". A blank is no digit: behind the section's frame (which ends in "> "), each "> "
//     of the run at the line's start was a ">".
// A section's lines are joined only inside its body, while no cut shows, and only into a line of
// at most 68 digits; every joined line is then held to the section's checks as any other.
//
// Contract: plain values; FlowedJoiner holds at most one line's digits and never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "vimbro/format.h"

namespace vimbro::detail {

// content, a body line behind a frame ending in "> " as a flowed reader shows it, with each "> "
// of its leading run made ">" again; content itself when it does not begin with "> ".
std::string_view undo_flowed_quote(std::string_view content, std::array<char, kLineDigits + 1>& room);

// The pieces of a body line that a flowed writer broke with DelSp=yes, joined.
class FlowedJoiner {
 public:
  // A section's body begins (or a cut shows): nothing is held.
  void start() noexcept { held_ = 0; }
  // Whether a piece is held: the next body line goes on it.
  bool holding() const noexcept { return held_ != 0; }
  // Whether content (a body line after its frame and stuffing, its trailing blanks still on, as
  // it stands behind the frame) is the piece before a soft line break: 1 to 67 characters of no
  // blank, then one blank.
  static bool is_soft_broken(std::string_view content) noexcept;
  // Whether piece fits after what is held: the joined line stays within 68 digits (its own soft
  // break aside).
  bool fits(std::string_view piece) const noexcept;
  // piece (without its soft break's blank) goes after what is held; the line so far.
  std::string_view add(std::string_view piece) noexcept;
  // What is held, and nothing held from then on.
  std::string_view release() noexcept;

 private:
  std::array<char, kLineDigits> line_{};
  std::size_t held_ = 0;
};

}  // namespace vimbro::detail
