// The readings of a body line that quoted-printable may have written once, or more than once (a
// quoted-printable mail of a text that a mail had already put in quoted-printable: "=" written
// "=3D", then "=3D3D"): the line with its "=3D" undone once, twice, and so on while a reading
// holds an "=". A last body line in a section that did not show quoted-printable may be any of
// them; the section reader takes one only where no other decodes too, or where a check chooses.
//
// Contract: plain values; no allocation, no I/O; a view handed out is valid until the next call.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vimbro/format.h"

namespace vimbro::detail {

class QuotedReadings {
 public:
  // The readings of digits, a line as it stands (at most kLineDigits * 3 long).
  void start(std::string_view digits) noexcept {
    reading_ = digits;
    depth_ = 0;
    copied_ = false;
  }
  // The next reading, undone once more; nothing when the one before holds no "=" or does not
  // undo (an "=" that quoted-printable does not write, or longer than a line).
  std::optional<std::string_view> next() noexcept;
  // The times quoted-printable was undone in the reading handed out last.
  std::size_t depth() const noexcept { return depth_; }

 private:
  std::array<char, kLineDigits + 1> line_{};
  std::string_view reading_;
  std::size_t depth_ = 0;
  bool copied_ = false;
};

}  // namespace vimbro::detail
