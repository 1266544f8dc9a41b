// A header name that quoted-printable wrote, undone.
#include "channels/quoted_name.h"

#include <algorithm>

#include "channels/quoted_printable.h"
#include "common/utf8.h"

namespace vimbro::detail {

std::optional<std::string_view> quoted_printable_name(std::string_view name, char* out) noexcept {
  // Quoted-printable leaves no byte beyond ASCII as it is.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }))
    return std::nullopt;
  const std::optional<std::string_view> undone = undo_quoted_printable_name(name, out);
  if (!undone) return std::nullopt;
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < undone->size();) {
    const Utf8Character character = next_utf8(undone->substr(at));
    if (!character.valid) return std::nullopt;
    beyond_ascii = beyond_ascii || character.code_point >= 0x80;
    at += character.size;
  }
  if (!beyond_ascii) return std::nullopt;
  return undone;
}

}  // namespace vimbro::detail
