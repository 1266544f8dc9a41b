// The AVX2 kernels: 24 bytes become 32 digits, and back, per 256-bit step; 32 bytes multiplied
// and added in GF(2^8) per step, each nibble's product looked up by VPSHUFB. Compiled for AVX2
// and run only where the processor has it; empty where the build has no AVX2.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_AVX2

#include <immintrin.h>

#include <cstring>

#include "common/galois.h"
#include "kernels/kernels.h"
#include "vimbro/format.h"

VIMBRO_TARGET_BEGIN("avx2")

namespace vimbro::detail {

namespace {

// 24 bytes from in, bytes 0..11 at the start of the low lane and bytes 12..23 at byte 4 of the
// high lane: two loads that read nothing past byte 23, as a shuffle cannot cross lanes.
__m256i load_groups(const unsigned char* in) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Each 32-bit lane gets the bytes (b1, b0, b2, b1) of its group, so that its low 16 bits are
// b0:b1 and its high 16 bits b1:b2; then the four 6-bit values in its four bytes, as digits:
// d1 = (b0:b1) >> 10 and d3 = ((b1:b2) >> 6) & 63 by a high multiply, d2 = ((b0:b1) >> 4) & 63
// and d4 = (b1:b2) & 63 shifted into the odd bytes by a low multiply.
__m256i digits_of(__m256i bytes) {
  const __m256i spread = _mm256_shuffle_epi8(
      bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  // low lane: from byte 0
                              5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));  // high: from 4
  const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)),
                                          _mm256_set1_epi32(0x04000040));
  const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)),
                                         _mm256_set1_epi32(0x01000010));
  return _mm256_add_epi8(_mm256_or_si256(high, low), _mm256_set1_epi8('0'));
}

void store(char* out, __m256i value) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value); }
void store(char* out, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value); }

void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes, out += kLineDigits + 2) {
    store(out, digits_of(load_groups(in)));
    store(out + 32, digits_of(load_groups(in + 24)));
    // The last four groups again, bytes 39..50 as digits 52..67: the high lane of a step over
    // bytes 27..50, whose loads end at the line's last byte.
    store(out + 52, _mm256_extracti128_si256(digits_of(load_groups(in + 27)), 1));
    out[kLineDigits] = '\r';
    out[kLineDigits + 1] = '\n';
  }
}

// 32 digits to 12 bytes at the start of each 128-bit lane; bad gathers bit 7 for every
// character that is not a digit.
__m256i lane_bytes_of(const char* digits, __m256i& bad) {
  const __m256i d =
      _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits)), _mm256_set1_epi8('0'));
  // A digit is 0..63: bit 7 of d or of d + 64 is set for anything else.
  bad = _mm256_or_si256(bad, _mm256_or_si256(d, _mm256_add_epi8(d, _mm256_set1_epi8(64))));
  // Byte pairs (a, b) to a * 64 + b, then word pairs (ab, cd) to ab * 4096 + cd.
  const __m256i values = _mm256_madd_epi16(_mm256_maddubs_epi16(d, _mm256_set1_epi32(0x01400140)),
                                           _mm256_set1_epi32(0x00011000));
  // The three value bytes of each 32-bit lane, most significant first.
  return _mm256_shuffle_epi8(values,
                             _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// 32 digits to 24 bytes at the start of the register: the two lanes' 12 bytes side by side.
__m256i bytes_of(const char* digits, __m256i& bad) {
  return _mm256_permutevar8x32_epi32(lane_bytes_of(digits, bad), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

std::size_t decode_lines_avx2(const char* text, std::size_t stride, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, text += stride, out += kLineBytes) {
    __m256i bad = _mm256_setzero_si256();
    const __m256i first = bytes_of(text, bad);
    const __m256i second = bytes_of(text + 32, bad);
    // Digits 36..67 again, for the last 12 bytes (39..50) at the start of the high lane.
    const __m128i last = _mm256_extracti128_si256(lane_bytes_of(text + 36, bad), 1);
    if (_mm256_movemask_epi8(bad) != 0) return l;
    // 32 bytes are stored for 24, and 16 for 12: on the last line through a copy, so that
    // nothing lands past it.
    if (l + 1 < lines) {
      store(out, first);
      store(out + 24, second);
      store(out + 39, last);
    } else {
      char line[kLineBytes + 13];
      store(line, first);
      store(line + 24, second);
      store(line + 39, last);
      std::memcpy(out, line, kLineBytes);
    }
  }
  return lines;
}

// The products of 32 bytes, both nibble tables in each 128-bit lane, as VPSHUFB looks up within
// its lane. No byte shift: the 16-bit shift brings each byte's high nibble down, and the mask
// drops the bits that came from its neighbour.
__m256i products_of(__m256i bytes, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(15);
  return _mm256_xor_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

__m256i load(const unsigned char* in) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)); }
void store(unsigned char* out, __m256i value) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value); }

void multiply_add_avx2(unsigned char* dst, const unsigned char* src, unsigned char factor, std::size_t size) {
  if (factor == 0) return;
  const NibbleProducts products = nibble_products(factor);
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(products.low.data())));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(products.high.data())));
  std::size_t i = 0;
  // Two steps at a time, so that the loads of the second overlap the lookups of the first.
  for (; i + 64 <= size; i += 64) {
    const __m256i first = products_of(load(src + i), low, high);
    const __m256i second = products_of(load(src + i + 32), low, high);
    store(dst + i, _mm256_xor_si256(load(dst + i), first));
    store(dst + i + 32, _mm256_xor_si256(load(dst + i + 32), second));
  }
  for (; i + 32 <= size; i += 32)
    store(dst + i, _mm256_xor_si256(load(dst + i), products_of(load(src + i), low, high)));
  multiply_add_portable(dst + i, src + i, factor, size - i);
}

}  // namespace

}  // namespace vimbro::detail

VIMBRO_TARGET_END

namespace vimbro::detail {

namespace {

// The processor has AVX2 and the system saves its registers (which libgcc checks as well).
bool runs_avx2() {
  __builtin_cpu_init();  // for a first use in a static constructor, before libgcc's own
  return __builtin_cpu_supports("avx2");
}

}  // namespace

const Kernels kAvx2Kernels = {
    "avx2", encode_lines_avx2, decode_lines_avx2, update_check_avx2, multiply_add_avx2, runs_avx2};

}  // namespace vimbro::detail

#endif
