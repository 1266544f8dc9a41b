// Group encoding by a table of digit pairs: a group's 24-bit value is two 12-bit halves, each
// written as two digits with one lookup.
#include "encode_lines.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

// The two digits of every 12-bit value, the first at the lower address.
struct DigitPair {
  char first;
  char second;
};
constexpr std::array<DigitPair, 4096> kDigitPairs = [] {
  std::array<DigitPair, 4096> table{};
  for (unsigned value = 0; value < 4096; ++value)
    table[value] = {static_cast<char>(48 + (value >> 6)), static_cast<char>(48 + (value & 63))};
  return table;
}();

inline void encode_group(const unsigned char* in, char* out) {
  const std::uint32_t value = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  std::memcpy(out, &kDigitPairs[value >> 12], 2);
  std::memcpy(out + 2, &kDigitPairs[value & 4095], 2);
}

}  // namespace

void encode_groups(const unsigned char* in, std::size_t groups, char* out) {
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) encode_group(in, out);
}

void encode_lines(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes, out += kLineDigits + 2) {
    encode_groups(in, kLineBytes / 3, out);
    out[kLineDigits] = '\r';
    out[kLineDigits + 1] = '\n';
  }
}

std::size_t encode_tail(const unsigned char* in, std::size_t count, char* out) {
  if (count == 1) {
    std::memcpy(out, &kDigitPairs[in[0]], 2);
    return 2;
  }
  if (count == 2) {
    // 16 bits in 3 digits: the first digit holds the top 4 bits.
    const unsigned value = unsigned{in[0]} << 8 | in[1];
    out[0] = static_cast<char>(48 + (value >> 12));
    std::memcpy(out + 1, &kDigitPairs[value & 4095], 2);
    return 3;
  }
  return 0;
}

}  // namespace vimbro::detail
