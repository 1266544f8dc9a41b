// Full body lines: a table version for every processor and an SSSE3 version for x86, which
// decodes 16 digits (12 bytes) per step.
#include "full_line.h"

#include <cstdint>
#include <cstring>

#include "alphabet.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIMBRO_HAVE_SSSE3_PATH 1
#endif

namespace vimbro::detail {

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

namespace {

#ifdef VIMBRO_HAVE_SSSE3_PATH
__attribute__((target("ssse3"))) bool decode_full_line_ssse3(const char* digits, char* out) {
  const __m128i zero_digit = _mm_set1_epi8('0');
  const __m128i past_digits = _mm_set1_epi8(64);
  // Byte pairs (a, b) to a * 64 + b, then word pairs (ab, cd) to ab * 4096 + cd.
  const __m128i pair_weights = _mm_set1_epi32(0x01400140);
  const __m128i word_weights = _mm_set1_epi32(0x00011000);
  // The three value bytes of each 32-bit lane, most significant first.
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  __m128i bad = _mm_setzero_si128();
  char last_block[16];
  for (std::ptrdiff_t block = 0; block < 4; ++block) {
    __m128i d =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16 * block)), zero_digit);
    // A digit is 0..63: bit 7 of d or of d + 64 is set for anything else.
    bad = _mm_or_si128(bad, _mm_or_si128(d, _mm_add_epi8(d, past_digits)));
    __m128i values = _mm_madd_epi16(_mm_maddubs_epi16(d, pair_weights), word_weights);
    __m128i bytes = _mm_shuffle_epi8(values, pack);
    // 16 bytes are stored for 12; the last block's go through a copy so nothing lands past 48.
    if (block < 3) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * block), bytes);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(last_block), bytes);
      std::memcpy(out + 36, last_block, 12);
    }
  }
  const bool tail_clean = decode_groups(digits + 64, 1, out + 48);
  return _mm_movemask_epi8(bad) == 0 && tail_clean;
}

bool processor_has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

bool decode_full_line_portable(const char* digits, char* out) {
  return decode_groups(digits, kLineDigits / 4, out);
}

bool decode_full_line(const char* digits, char* out) {
#ifdef VIMBRO_HAVE_SSSE3_PATH
  if (processor_has_ssse3()) return decode_full_line_ssse3(digits, out);
#endif
  return decode_full_line_portable(digits, out);
}

}  // namespace vimbro::detail
