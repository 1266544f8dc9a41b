// The encoded text's alphabet: the 64 codes "0" (48) to "o" (111), digit d written as 48 + d.
#pragma once

#include <array>
#include <cstdint>

#include "vimbro/format.h"

namespace vimbro::detail {

inline constexpr std::uint8_t kNotADigit = 0x80;

// The digit of every byte, or kNotADigit; ORing the entries of a line tells whether it is clean.
inline constexpr std::array<std::uint8_t, 256> kDigitOf = [] {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = byte >= 48 && byte < 48 + 64 ? static_cast<std::uint8_t>(byte - 48) : kNotADigit;
  return table;
}();

// The digit of every byte already in its place of a group's 24-bit value (the first digit's
// table shifted by 18, the last by 0), with bit 31 set for a byte that is not a digit: a group is
// the OR of four lookups, and the OR of a line's groups tells whether the line was clean.
inline constexpr std::uint32_t kNotAGroup = 0x80000000u;
inline constexpr std::array<std::array<std::uint32_t, 256>, 4> kPlacedDigit = [] {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (int place = 0; place < 4; ++place)
    for (int byte = 0; byte < 256; ++byte)
      tables[place][byte] = kDigitOf[byte] == kNotADigit
                                ? kNotAGroup
                                : static_cast<std::uint32_t>(kDigitOf[byte]) << (18 - 6 * place);
  return tables;
}();

}  // namespace vimbro::detail
