// The scalar line codec: a body line of any length up to 67 digits, group by group, its tail
// group, and the first character of a line that is no digit. Used for the last body line of a
// section and for the lines that the line kernels do not take whole.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/alphabet.h"
#include "kernels/kernels.h"
#include "vimbro/fault.h"
#include "vimbro/format.h"

namespace vimbro::detail {

std::size_t first_bad_column(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kDigitOf[static_cast<unsigned char>(text[i])] == kNotADigit) return i + 1;
  return 0;
}

Decoded decode_line(std::string_view digits, char* out) {
  Decoded result;
  const std::size_t length = digits.size();
  const std::size_t tail = length % 4;
  if (length > kLineDigits - 1 || tail == 1) {
    result.fault = Fault{Problem::kBadLastLine, 0, length};
    return result;
  }
  const auto* d = reinterpret_cast<const std::uint8_t*>(digits.data());
  const std::size_t at = length - tail;
  const std::size_t column = first_bad_column(digits);
  if (column != 0) {
    result.fault = Fault{Problem::kBadCharacter, 0, column};
    return result;
  }
  decode_groups(digits.data(), at / 4, out);
  result.bytes = at / 4 * 3;
  if (tail != 0) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < length; ++i) value = value << 6 | kDigitOf[d[i]];
    // The fill bits stand in front and are zero: 2 digits hold 1 byte, 3 digits 2 bytes.
    if (value >> (tail == 2 ? 8 : 16) != 0) {
      result.fault = Fault{Problem::kBadTail, 0, length};
      return result;
    }
    if (tail == 3) out[result.bytes++] = static_cast<char>(value >> 8);
    out[result.bytes++] = static_cast<char>(value);
  }
  return result;
}

}  // namespace vimbro::detail
