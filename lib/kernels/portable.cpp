// The portable kernels: a table of digit pairs for encoding (a group's 24-bit value is two
// 12-bit halves, two digits each), tables of placed digits for decoding, and a table of a
// factor's products in GF(2^8) for the erasure code's multiply-add.
#include <array>
#include <cstdint>
#include <cstring>

#include "common/alphabet.h"
#include "common/galois.h"
#include "kernels/kernels.h"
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

void encode_lines_portable(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes, out += kLineDigits + 2) {
    encode_groups(in, kLineBytes / 3, out);
    out[kLineDigits] = '\r';
    out[kLineDigits + 1] = '\n';
  }
}

std::size_t decode_lines_portable(const char* text, std::size_t stride, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, text += stride, out += kLineBytes)
    if (!decode_groups(text, kLineDigits / 4, out)) return l;
  return lines;
}

bool runs_everywhere() { return true; }

}  // namespace

const Kernels kPortableKernels = {"portable",
                                  encode_lines_portable,
                                  decode_lines_portable,
                                  update_check_portable,
                                  multiply_add_portable,
                                  runs_everywhere};

void multiply_add_portable(unsigned char* dst, const unsigned char* src, unsigned char factor,
                           std::size_t size) {
  if (factor == 0) return;
  if (factor == 1) {
    for (std::size_t i = 0; i < size; ++i) dst[i] ^= src[i];
    return;
  }
  // Through the logarithms, not the nibble products of the vector sets, so that the tests that
  // hold those sets to this one hold two ways of multiplying to each other. A short region
  // multiplies byte by byte; a longer one pays for a table of the factor's products first.
  if (size < 256) {
    for (std::size_t i = 0; i < size; ++i) dst[i] ^= gf_multiply(factor, src[i]);
    return;
  }
  std::array<unsigned char, 256> product{};
  for (unsigned byte = 0; byte < 256; ++byte)
    product[byte] = gf_multiply(factor, static_cast<unsigned char>(byte));
  for (std::size_t i = 0; i < size; ++i) dst[i] ^= product[src[i]];
}

void encode_groups(const unsigned char* in, std::size_t groups, char* out) {
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) encode_group(in, out);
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

bool decode_groups(const char* digits, std::size_t groups, char* out) {
  const auto* d = reinterpret_cast<const unsigned char*>(digits);
  std::uint32_t seen = 0;
  for (std::size_t g = 0; g < groups; ++g, d += 4, out += 3) {
    const std::uint32_t value =
        kPlacedDigit[0][d[0]] | kPlacedDigit[1][d[1]] | kPlacedDigit[2][d[2]] | kPlacedDigit[3][d[3]];
    seen |= value;
    out[0] = static_cast<char>(value >> 16);
    out[1] = static_cast<char>(value >> 8);
    out[2] = static_cast<char>(value);
  }
  return (seen & kNotAGroup) == 0;
}

}  // namespace vimbro::detail
