// The rest of a line that quoted-printable broke after its frame, taken as it stands.
#include "channels/soft_break_frame.h"

namespace vimbro::detail {

std::optional<std::string_view> FrameOrder::content(std::string_view text, std::string_view frame,
                                                    bool after_soft_break) noexcept {
  if (after_soft_break && (unframed_ || !text.starts_with(frame))) {
    // A section in which no frame stands has none to lose: nothing to tell.
    if (!frame.empty()) unframed_ = true;
    return text;
  }
  if (text.starts_with(frame)) return text.substr(frame.size());
  return std::nullopt;
}

}  // namespace vimbro::detail
