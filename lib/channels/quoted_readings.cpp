// A line's readings with quoted-printable undone once and more.
#include "channels/quoted_readings.h"

#include <algorithm>

#include "channels/quoted_printable.h"

namespace vimbro::detail {

std::optional<std::string_view> QuotedReadings::next() noexcept {
  if (reading_.find('=') == std::string_view::npos) return std::nullopt;
  // Undoing never lengthens a line: after the first, each is undone in place.
  std::array<char, kLineDigits + 1> source{};
  std::string_view from = reading_;
  if (copied_) {
    std::copy(reading_.begin(), reading_.end(), source.begin());
    from = std::string_view(source.data(), reading_.size());
  }
  const std::optional<std::string_view> undone = undo_quoted_printable(from, line_);
  if (!undone) {
    reading_ = {};
    return std::nullopt;
  }
  reading_ = *undone;
  copied_ = true;
  ++depth_;
  return reading_;
}

}  // namespace vimbro::detail
