// The quoted-printable stage of the decoder: a section's body lines as a mail saved with its
// transfer encoding left on arrive, "=" written "=3D" and lines longer than 76 characters broken
// by a soft line break ("=" at the end of a piece), undone where the lengths show it.
//
// A body line is never longer than 68 digits, so a longer one shows quoted-printable; from then
// on the section is read as quoted-printable to its end marker. Before, a line of 68 or fewer
// with "=3D" in it reads both ways: only its section's end can tell (see alternative()).
//
// Contract: plain values; no allocation, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vimbro/format.h"

namespace vimbro::detail {

// The digits of content with every "=3D" undone into line (of room for a full line and one more
// digit), and the "=20" and "=09" at its end (its trailing blanks) taken off; nothing when
// content holds another "=", or undone it is longer than that.
std::optional<std::string_view> undo_quoted_printable(std::string_view content,
                                                      std::array<char, kLineDigits + 1>& line);

// name with every "=XX" (two hexadecimal digits) undone into the byte it stands for, into out
// (of room for name's size): the name that a header in quoted-printable stands for. Nothing when
// name holds no such escape.
std::optional<std::string_view> undo_quoted_printable_name(std::string_view name, char* out) noexcept;

class QuotedPrintable {
 public:
  struct Step {
    enum class Kind {
      kAsItStands,  // no quoted-printable shows: the line is read as it is
      kHeld,        // a piece before a soft line break: the line goes on in the next
      kLine,        // digits: the line with its quoted-printable undone
      kDamaged,     // an "=" that quoted-printable does not write, or a line too long undone
    };
    Kind kind = Kind::kAsItStands;
    std::string_view digits;  // kLine: valid until the next call
  };

  // A new section.
  void start() noexcept { *this = QuotedPrintable{}; }
  // A body line of the section, after its frame.
  Step body(std::string_view content) noexcept;
  // Whether the section showed quoted-printable.
  bool shown() const noexcept { return shown_; }
  // Whether a piece before a soft line break waits for the rest of its line.
  bool holding() const noexcept { return held_length_ != 0; }

 private:
  Step undo(std::string_view text) noexcept;

  // The longest line that quoted-printable makes of a body line: every digit "=" as "=3D".
  static constexpr std::size_t kMaxEncoded = 3 * kLineDigits;
  std::array<char, kMaxEncoded> held_{};
  std::size_t held_length_ = 0;
  std::array<char, kLineDigits + 1> line_{};
  bool shown_ = false;
};

}  // namespace vimbro::detail
