// The SSSE3 kernels: 12 bytes become 16 digits, and back, per 128-bit step; 16 bytes multiplied
// and added in GF(2^8) per step, each nibble's product looked up by PSHUFB. Compiled for SSSE3
// and run only where the processor has it; empty where the build has no SSSE3.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_SSSE3

#include <immintrin.h>

#include <cstring>

#include "common/galois.h"
#include "kernels/kernels.h"
#include "vimbro/format.h"

VIMBRO_TARGET_BEGIN("ssse3")

namespace vimbro::detail {

namespace {

// Each 32-bit lane gets the bytes (b1, b0, b2, b1) of its group, so that its low 16 bits are
// b0:b1 and its high 16 bits b1:b2. offset: where the 12 bytes start in the register.
__m128i spread_groups(__m128i bytes, int offset) {
  const __m128i from_0 = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m128i from_4 = _mm_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
  return _mm_shuffle_epi8(bytes, offset == 0 ? from_0 : from_4);
}

// The four 6-bit values of every lane in its four bytes, first value first, as digits:
// d1 = (b0:b1) >> 10 and d3 = ((b1:b2) >> 6) & 63 by a high multiply, d2 = ((b0:b1) >> 4) & 63
// and d4 = (b1:b2) & 63 shifted into the odd bytes by a low multiply.
__m128i digits_of(__m128i spread) {
  const __m128i high =
      _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
  const __m128i low =
      _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
  return _mm_add_epi8(_mm_or_si128(high, low), _mm_set1_epi8('0'));
}

void store(char* out, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value); }
__m128i load(const void* in) { return _mm_loadu_si128(static_cast<const __m128i*>(in)); }

void encode_lines_ssse3(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes, out += kLineDigits + 2) {
    store(out, digits_of(spread_groups(load(in), 0)));
    store(out + 16, digits_of(spread_groups(load(in + 12), 0)));
    store(out + 32, digits_of(spread_groups(load(in + 24), 0)));
    // Bytes 36..47 from a load that ends at byte 47, so nothing past the line is read.
    store(out + 48, digits_of(spread_groups(load(in + 32), 4)));
    encode_groups(in + 48, 1, out + 64);
    out[kLineDigits] = '\r';
    out[kLineDigits + 1] = '\n';
  }
}

// 16 digits to 12 bytes at the start of the register; bad gathers bit 7 for every character
// that is not a digit.
__m128i bytes_of(const char* digits, __m128i& bad) {
  const __m128i d = _mm_sub_epi8(load(digits), _mm_set1_epi8('0'));
  // A digit is 0..63: bit 7 of d or of d + 64 is set for anything else.
  bad = _mm_or_si128(bad, _mm_or_si128(d, _mm_add_epi8(d, _mm_set1_epi8(64))));
  // Byte pairs (a, b) to a * 64 + b, then word pairs (ab, cd) to ab * 4096 + cd.
  const __m128i values =
      _mm_madd_epi16(_mm_maddubs_epi16(d, _mm_set1_epi32(0x01400140)), _mm_set1_epi32(0x00011000));
  // The three value bytes of each 32-bit lane, most significant first.
  return _mm_shuffle_epi8(values, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

std::size_t decode_lines_ssse3(const char* text, std::size_t stride, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, text += stride, out += kLineBytes) {
    __m128i bad = _mm_setzero_si128();
    store(out, bytes_of(text, bad));
    store(out + 12, bytes_of(text + 16, bad));
    store(out + 24, bytes_of(text + 32, bad));
    // 16 bytes are stored for 12: on the last line through a copy, so nothing lands past it.
    const __m128i last = bytes_of(text + 48, bad);
    if (l + 1 < lines) {
      store(out + 36, last);
    } else {
      char block[16];
      store(block, last);
      std::memcpy(out + 36, block, 12);
    }
    const bool tail_clean = decode_groups(text + 64, 1, out + 48);
    if (_mm_movemask_epi8(bad) != 0 || !tail_clean) return l;
  }
  return lines;
}

void multiply_add_ssse3(unsigned char* dst, const unsigned char* src, unsigned char factor,
                        std::size_t size) {
  if (factor == 0) return;
  const NibbleProducts products = nibble_products(factor);
  const __m128i low = load(products.low.data());
  const __m128i high = load(products.high.data());
  const __m128i nibble = _mm_set1_epi8(15);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = load(src + i);
    // No byte shift: the 16-bit shift brings each byte's high nibble down, and the mask drops
    // the bits that came from its neighbour.
    const __m128i product =
        _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(bytes, nibble)),
                      _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(load(dst + i), product));
  }
  multiply_add_portable(dst + i, src + i, factor, size - i);
}

}  // namespace

}  // namespace vimbro::detail

VIMBRO_TARGET_END

namespace vimbro::detail {

namespace {

bool runs_ssse3() {
  __builtin_cpu_init();  // for a first use in a static constructor, before libgcc's own
  return __builtin_cpu_supports("ssse3");
}

}  // namespace

const Kernels kSsse3Kernels = {
    "ssse3", encode_lines_ssse3, decode_lines_ssse3, update_check_portable, multiply_add_ssse3, runs_ssse3};

}  // namespace vimbro::detail

#endif
