// The cut stage of the decoder: a section's body lines, when a terminal or a form cut them at a
// width W below 68, joined back into the lines they were.
//
// Every 68-digit line came as pieces of W and a last piece of 68 mod W (none when W divides 68),
// and the last body line likewise. The width is the first body line's length: that line, when it
// is shorter than 68 and at least as wide as the header and begin lines (which the cut left
// whole), is held until the next line shows whether it was the last body line or the first piece
// of a cut line. Wide in columns (columns.h): a terminal cuts at a count of columns, and a name's
// characters may take more bytes than columns. The cut counts only once a whole 68-digit line was
// joined from its pieces; before that, a line that does not fit it gets the fault that the held
// line gets without the cut, so a text that is not cut is judged as it always was.
//
// The section reader hands it each body line (after the channel's repairs of that one line) and
// does what the answer says; before any line that is no body line it asks settle().
//
// Contract: plain values in and out; no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "channels/channel.h"
#include "vimbro/fault.h"
#include "vimbro/format.h"

namespace vimbro::detail {

class CutJoiner {
 public:
  struct Step {
    enum class Kind {
      kAsItStands,  // no cut (as far as it shows): the line is to be judged as it stands
      kWait,        // the line is held, or joined to the pieces before it: nothing yet
      kFullLine,    // digits: a whole 68-digit line joined from its pieces, at line
      kLastLine,    // digits: the last body line joined from its pieces, its last piece at line
      kHeldLast,    // the held line was the last body line: its bytes at bytes (its fault in
                    // fault, if it cannot be one)
      kFault,       // fault
    };
    Kind kind = Kind::kAsItStands;
    std::string_view digits;  // kFullLine, kLastLine, kHeldLast: valid until the next call
    std::string_view bytes;   // kHeldLast: valid until the next call
    std::size_t line = 0;     // kFullLine, kLastLine: the line of the last piece; kHeldLast: the held line's
    std::size_t length = 0;   // kHeldLast: the held line's length, in digits
    std::optional<Fault> fault;
  };

  // A section's body begins; header_columns is the width of its header line after its frame, in
  // the columns of a terminal (columns.h).
  void start(std::size_t header_columns) noexcept;
  // The width the lines were cut at; 0 while no cut shows.
  std::size_t width() const noexcept { return width_; }
  // Whether the first body line is held: the lines after it are not to be read as they stand.
  bool holding() const noexcept { return holding_; }
  // A body line at line; first: no full body line came before it in the section.
  Step body(const BodyLine& body_line, std::size_t line, bool first) noexcept;
  // Before a line that is no body line: what the held line or a cut not yet shown becomes.
  // kHeldLast (judge it as the last body line), kFault, or kAsItStands (nothing to settle).
  Step settle() noexcept;
  // At the end marker: the pieces of a last body line that ended in a whole piece.
  std::optional<Step> pending_last() noexcept;

 private:
  Step held_was_damage() const noexcept;
  Step piece(const BodyLine& body_line, std::size_t line) noexcept;

  std::size_t narrowest_ = 0;  // the shortest line a cut could have left whole
  std::size_t width_ = 0;
  // The first body line, held while it may be the first piece of a cut line.
  bool holding_ = false;
  std::array<char, kLineDigits> held_{};
  std::size_t held_length_ = 0;
  std::size_t held_line_ = 0;
  std::optional<Fault> held_fault_;  // its fault as the last body line, if it cannot be one
  std::size_t held_bad_column_ = 0;  // the column of its first bad character, or 0
  std::array<char, kLineBytes> held_bytes_{};
  std::size_t held_byte_count_ = 0;
  // The pieces of a cut line, joined.
  std::array<char, kLineDigits> joined_{};
  std::size_t joined_length_ = 0;
  std::size_t pieces_ = 0;
  std::size_t last_piece_line_ = 0;
  bool shown_ = false;  // a whole line was joined: the cut is certain
};

}  // namespace vimbro::detail
