// UTF-8 read one character at a time, for the widths of a text on a terminal (columns.h) and the
// names shown as a terminal shows them (names.h). A header name is bytes: it need not be UTF-8.
//
// Contract: takes any bytes and never fails. UTF-8 is read strictly: no overlong form, no
// surrogate, nothing above U+10FFFF. A byte that does not begin a whole character is a character
// of its own, not valid, and the reading goes on at the byte after it, as a terminal draws a
// replacement for it and goes on. An empty text gives a character of size 0.
#pragma once

#include <cstddef>
#include <string_view>

namespace vimbro::detail {

struct Utf8Character {
  char32_t code_point = 0;  // when valid
  std::size_t size = 0;     // its bytes: 1 to 4, and 1 for a byte that is not UTF-8
  bool valid = false;
};

// The character at the start of text.
constexpr Utf8Character next_utf8(std::string_view text) noexcept {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  const Utf8Character invalid{0, 1, false};
  // C0 and C1 could only begin an overlong form; F5 and above, a value beyond U+10FFFF.
  std::size_t size = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    value = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    value = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    value = lead & 0x07u;
    least = 0x10000;
  } else {
    return invalid;
  }
  if (text.size() < size) return invalid;
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0u) != 0x80u) return invalid;
    value = (value << 6) | (byte & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return {value, size, true};
}

}  // namespace vimbro::detail
