// The encoded text's alphabet: the 64 codes "0" (48) to "o" (111), digit d written as 48 + d.
#pragma once

#include <array>
#include <cstdint>

namespace decoder {

inline constexpr std::uint8_t kNotADigit = 0x80;

// The digit of every byte, or kNotADigit; ORing the entries of a line tells whether it is clean.
inline constexpr std::array<std::uint8_t, 256> kDigitOf = [] {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = byte >= 48 && byte < 48 + 64 ? static_cast<std::uint8_t>(byte - 48) : kNotADigit;
  return table;
}();

// A full body line: 17 groups of 4 digits carry 51 bytes.
inline constexpr std::size_t kLineDigits = 68;
inline constexpr std::size_t kLineBytes = 51;

}  // namespace decoder
