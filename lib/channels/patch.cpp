// A patch's "+" before the lines of a text, found as part of the frame.
#include "channels/patch.h"

#include "channels/channel.h"

namespace vimbro::detail {

std::size_t frame_with_patch_mark(std::string_view text) {
  const std::size_t outer = frame_length_of(text);
  if (outer >= text.size() || text[outer] != '+') return outer;
  const std::size_t inner = frame_length_of(text.substr(outer + 1));
  const std::size_t length = outer + 1 + inner;
  // Only before a marker or envelope line: a "+" elsewhere is text, or a damaged line.
  if (length > kMaxFrame || !text.substr(length).starts_with(kEnvelopeMark)) return outer;
  return length;
}

bool has_patch_mark(std::string_view frame) { return frame.find('+') != std::string_view::npos; }

}  // namespace vimbro::detail
