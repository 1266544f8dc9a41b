// The AVX-512 kernels (with VBMI's byte permutes): 48 bytes become 64 digits, and back, per
// 512-bit step, a byte permute placing each group's bytes and a multishift picking its four
// 6-bit fields; 64 bytes multiplied and added in GF(2^8) per step, each nibble's product looked
// up by VPSHUFB. Compiled for AVX-512 F, BW and VBMI and run only where the processor has them;
// empty where the build has no AVX-512.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_AVX512

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/galois.h"
#include "kernels/kernels.h"
#include "vimbro/format.h"

VIMBRO_AVX512_BEGIN

namespace vimbro::detail {

namespace {

// The bytes of a 64-byte register, from a table of indexes or values.
__m512i bytes_from(const unsigned char (&table)[64]) { return _mm512_loadu_si512(table); }

// Group g's bytes b0 b1 b2 (at 3g) as the 32-bit lane (b1, b0, b2, b1): its low 16 bits are
// b0:b1 and its high 16 bits b1:b2.
constexpr auto kSpread = [] {
  struct Table {
    unsigned char at[64];
  } table{};
  for (std::size_t g = 0; g < 16; ++g) {
    table.at[4 * g] = static_cast<unsigned char>(3 * g + 1);
    table.at[4 * g + 1] = static_cast<unsigned char>(3 * g);
    table.at[4 * g + 2] = static_cast<unsigned char>(3 * g + 2);
    table.at[4 * g + 3] = static_cast<unsigned char>(3 * g + 1);
  }
  return table;
}();

// Where each digit's 6 bits start in its 64-bit lane of two such 32-bit lanes: d1 at bit 10 of
// b0:b1, d2 at bit 4, d3 at bit 6 of b1:b2 (bit 22 of the lane), d4 at bit 0 (16).
constexpr auto kFields = [] {
  struct Table {
    unsigned char at[64];
  } table{};
  constexpr unsigned char kGroup[4] = {10, 4, 22, 16};
  for (std::size_t i = 0; i < 64; ++i)
    table.at[i] = static_cast<unsigned char>(kGroup[i % 4] + (i % 8 >= 4 ? 32 : 0));
  return table;
}();

// Each group's 24-bit value, least significant byte first in its 32-bit lane, to the group's
// three bytes, most significant first, 48 bytes side by side.
constexpr auto kGather = [] {
  struct Table {
    unsigned char at[64];
  } table{};
  for (std::size_t g = 0; g < 16; ++g) {
    table.at[3 * g] = static_cast<unsigned char>(4 * g + 2);
    table.at[3 * g + 1] = static_cast<unsigned char>(4 * g + 1);
    table.at[3 * g + 2] = static_cast<unsigned char>(4 * g);
  }
  return table;
}();

constexpr __mmask64 kBytesMask = (__mmask64{1} << 48) - 1;

// 48 bytes at in (no byte past them read) to 64 digits.
__m512i digits_of(const unsigned char* in) {
  const __m512i bytes = _mm512_maskz_loadu_epi8(kBytesMask, in);
  const __m512i spread = _mm512_permutexvar_epi8(bytes_from(kSpread.at), bytes);
  const __m512i fields = _mm512_multishift_epi64_epi8(bytes_from(kFields.at), spread);
  return _mm512_add_epi8(_mm512_and_si512(fields, _mm512_set1_epi8(63)), _mm512_set1_epi8('0'));
}

void encode_lines_avx512(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes, out += kLineDigits + 2) {
    _mm512_storeu_si512(out, digits_of(in));
    // Groups 1 to 16 again, for the last group's four digits: a step over bytes 3..50.
    _mm512_storeu_si512(out + 4, digits_of(in + 3));
    out[kLineDigits] = '\r';
    out[kLineDigits + 1] = '\n';
  }
}

// 64 digits at text to 48 bytes, and whether a character there is not a digit.
__m512i bytes_of(const char* text, __mmask64& bad) {
  const __m512i d = _mm512_sub_epi8(_mm512_loadu_si512(text), _mm512_set1_epi8('0'));
  bad |= _mm512_cmpgt_epu8_mask(d, _mm512_set1_epi8(63));
  // Byte pairs (a, b) to a * 64 + b, then word pairs (ab, cd) to ab * 4096 + cd.
  const __m512i values = _mm512_madd_epi16(_mm512_maddubs_epi16(d, _mm512_set1_epi32(0x01400140)),
                                           _mm512_set1_epi32(0x00011000));
  return _mm512_permutexvar_epi8(bytes_from(kGather.at), values);
}

std::size_t decode_lines_avx512(const char* text, std::size_t stride, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, text += stride, out += kLineBytes) {
    __mmask64 bad = 0;
    const __m512i first = bytes_of(text, bad);
    // Digits 4..67 again, for bytes 3..50: the last group's bytes and those before it again.
    const __m512i last = bytes_of(text + 4, bad);
    if (bad != 0) return l;
    _mm512_mask_storeu_epi8(out, kBytesMask, first);
    _mm512_mask_storeu_epi8(out + 3, kBytesMask, last);
  }
  return lines;
}

// The products of 64 bytes, both nibble tables in each 128-bit lane, as VPSHUFB looks up within
// its lane; the 16-bit shift brings each byte's high nibble down, and the mask drops the bits
// that came from its neighbour.
__m512i products_of(__m512i bytes, __m512i low, __m512i high) {
  const __m512i nibble = _mm512_set1_epi8(15);
  return _mm512_xor_si512(_mm512_shuffle_epi8(low, _mm512_and_si512(bytes, nibble)),
                          _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble)));
}

void multiply_add_avx512(unsigned char* dst, const unsigned char* src, unsigned char factor,
                         std::size_t size) {
  if (factor == 0) return;
  const NibbleProducts products = nibble_products(factor);
  const __m512i low =
      _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(products.low.data())));
  const __m512i high =
      _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(products.high.data())));
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const __m512i sum =
        _mm512_xor_si512(_mm512_loadu_si512(dst + i), products_of(_mm512_loadu_si512(src + i), low, high));
    _mm512_storeu_si512(dst + i, sum);
  }
  // The last bytes through masks: nothing past size is read or written.
  if (i < size) {
    const __mmask64 rest = (__mmask64{1} << (size - i)) - 1;
    const __m512i sum = _mm512_xor_si512(_mm512_maskz_loadu_epi8(rest, dst + i),
                                         products_of(_mm512_maskz_loadu_epi8(rest, src + i), low, high));
    _mm512_mask_storeu_epi8(dst + i, rest, sum);
  }
}

}  // namespace

}  // namespace vimbro::detail

VIMBRO_AVX512_END

namespace vimbro::detail {

namespace {

// The processor has AVX-512 F, BW and VBMI, and the system saves their registers (which libgcc
// checks as well).
bool runs_avx512() {
  __builtin_cpu_init();  // for a first use in a static constructor, before libgcc's own
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

}  // namespace

const Kernels kAvx512Kernels = {
    "avx512",   encode_lines_avx512, decode_lines_avx512, update_check_avx512, multiply_add_avx512,
    runs_avx512};

}  // namespace vimbro::detail

#endif
