// The NEON kernels for aarch64: 48 bytes become 64 digits, and back, per step, the loads and
// stores that (de)interleave three or four registers placing each group's bytes and digits side
// by side; 16 bytes multiplied and added in GF(2^8) per step, each nibble's product looked up by
// TBL. NEON is part of every aarch64 processor, so nothing is asked at run time; empty on other
// processors.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_NEON

#include <arm_neon.h>

#include <cstdint>

#include "common/galois.h"
#include "kernels/kernels.h"
#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

// 16 groups of three bytes, b0 b1 b2 each, to their four 6-bit values as digits.
uint8x16x4_t digits_of(uint8x16x3_t b) {
  const uint8x16_t zero = vdupq_n_u8('0');
  const uint8x16_t low6 = vdupq_n_u8(63);
  uint8x16x4_t d;
  d.val[0] = vaddq_u8(vshrq_n_u8(b.val[0], 2), zero);
  d.val[1] = vaddq_u8(vandq_u8(vorrq_u8(vshlq_n_u8(b.val[0], 4), vshrq_n_u8(b.val[1], 4)), low6), zero);
  d.val[2] = vaddq_u8(vandq_u8(vorrq_u8(vshlq_n_u8(b.val[1], 2), vshrq_n_u8(b.val[2], 6)), low6), zero);
  d.val[3] = vaddq_u8(vandq_u8(b.val[2], low6), zero);
  return d;
}

void encode_lines_neon(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, in += kLineBytes, out += kLineDigits + 2) {
    vst4q_u8(reinterpret_cast<std::uint8_t*>(out), digits_of(vld3q_u8(in)));
    encode_groups(in + 48, 1, out + 64);
    out[kLineDigits] = '\r';
    out[kLineDigits + 1] = '\n';
  }
}

// 64 digits (16 groups of four, d0 d1 d2 d3 each) to 48 bytes at out; false when a character
// there is not a digit: after "0" is taken away, a digit is 0..63, anything else has a bit above.
bool decode_step(const char* text, char* out) {
  const uint8x16x4_t c = vld4q_u8(reinterpret_cast<const std::uint8_t*>(text));
  const uint8x16_t zero = vdupq_n_u8('0');
  const uint8x16_t d0 = vsubq_u8(c.val[0], zero);
  const uint8x16_t d1 = vsubq_u8(c.val[1], zero);
  const uint8x16_t d2 = vsubq_u8(c.val[2], zero);
  const uint8x16_t d3 = vsubq_u8(c.val[3], zero);
  uint8x16x3_t b;
  b.val[0] = vorrq_u8(vshlq_n_u8(d0, 2), vshrq_n_u8(d1, 4));
  b.val[1] = vorrq_u8(vshlq_n_u8(d1, 4), vshrq_n_u8(d2, 2));
  b.val[2] = vorrq_u8(vshlq_n_u8(d2, 6), d3);
  vst3q_u8(reinterpret_cast<std::uint8_t*>(out), b);
  const uint8x16_t all = vorrq_u8(vorrq_u8(d0, d1), vorrq_u8(d2, d3));
  return vmaxvq_u8(vandq_u8(all, vdupq_n_u8(0xC0))) == 0;
}

std::size_t decode_lines_neon(const char* text, std::size_t stride, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, text += stride, out += kLineBytes) {
    // (A line that is no line of digits may leave its 51 bytes written: they are of no use.)
    const bool clean = decode_step(text, out);
    if (!decode_groups(text + 64, 1, out + 48) || !clean) return l;
  }
  return lines;
}

void multiply_add_neon(unsigned char* dst, const unsigned char* src, unsigned char factor, std::size_t size) {
  if (factor == 0) return;
  const NibbleProducts products = nibble_products(factor);
  const uint8x16_t low = vld1q_u8(products.low.data());
  const uint8x16_t high = vld1q_u8(products.high.data());
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const uint8x16_t bytes = vld1q_u8(src + i);
    const uint8x16_t product =
        veorq_u8(vqtbl1q_u8(low, vandq_u8(bytes, vdupq_n_u8(15))), vqtbl1q_u8(high, vshrq_n_u8(bytes, 4)));
    vst1q_u8(dst + i, veorq_u8(vld1q_u8(dst + i), product));
  }
  multiply_add_portable(dst + i, src + i, factor, size - i);
}

// Every aarch64 processor has NEON.
bool runs_neon() { return true; }

}  // namespace

const Kernels kNeonKernels = {
    "neon", encode_lines_neon, decode_lines_neon, update_check_portable, multiply_add_neon, runs_neon};

}  // namespace vimbro::detail

#endif
