// The WebAssembly SIMD kernels: 12 bytes become 16 digits, and back, per 128-bit step; 16 bytes
// multiplied and added in GF(2^8) per step, each nibble's product looked up by a swizzle. Built only
// for WebAssembly with SIMD (-msimd128); an engine without SIMD does not load such a module at
// all, so there is nothing to ask at run time.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_SIMD128

#include <wasm_simd128.h>

#include <cstdint>

#include "common/galois.h"
#include "kernels/kernels.h"
#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

v128_t load(const void* in) { return wasm_v128_load(in); }
void store(void* out, v128_t value) { wasm_v128_store(out, value); }

// Each 32-bit lane gets the bytes (b1, b0, b2, b1) of its group, so that its low 16 bits are
// b0:b1 and its high 16 bits b1:b2. offset: where the 12 bytes start in the register.
v128_t spread_groups(v128_t bytes, int offset) {
  if (offset == 0)
    return wasm_i8x16_swizzle(bytes, wasm_i8x16_const(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  return wasm_i8x16_swizzle(bytes, wasm_i8x16_const(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14));
}

// The four 6-bit values of every lane in its four bytes, first value first, as digits:
// d1 = (b0:b1) >> 10, d2 = ((b0:b1) >> 4) & 63, d3 = ((b1:b2) >> 6) & 63 and d4 = (b1:b2) & 63,
// each masked and shifted into its byte. (The shifts are of whole 32-bit lanes: a multiply by a
// different power of two in each 16-bit half, as the SSSE3 kernels do, would be split into scalar
// steps, as WebAssembly shifts every lane by the same amount.)
v128_t digits_of(v128_t spread) {
  const auto field = [spread](std::uint32_t mask) {
    return wasm_v128_and(spread, wasm_i32x4_splat(static_cast<int>(mask)));
  };
  const v128_t low =
      wasm_v128_or(wasm_u32x4_shr(field(0x0000FC00), 10), wasm_u32x4_shr(field(0x0FC00000), 6));
  const v128_t high =
      wasm_v128_or(wasm_i32x4_shl(field(0x000003F0), 4), wasm_i32x4_shl(field(0x003F0000), 8));
  return wasm_i8x16_add(wasm_v128_or(low, high), wasm_i8x16_splat('0'));
}

void encode_lines_simd128(const unsigned char* in, std::size_t lines, char* out) {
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
v128_t bytes_of(const char* digits, v128_t& bad) {
  const v128_t d = wasm_i8x16_sub(load(digits), wasm_i8x16_splat('0'));
  // A digit is 0..63: bit 7 of d or of d + 64 is set for anything else.
  bad = wasm_v128_or(bad, wasm_v128_or(d, wasm_i8x16_add(d, wasm_i8x16_splat(64))));
  // Byte pairs (a, b) to a * 64 + b, then pairs of those (ab, cd) to ab * 4096 + cd.
  const v128_t pairs =
      wasm_v128_or(wasm_i16x8_shl(wasm_v128_and(d, wasm_i16x8_splat(0x00FF)), 6), wasm_u16x8_shr(d, 8));
  const v128_t values = wasm_i32x4_dot_i16x8(pairs, wasm_i32x4_splat(0x00011000));
  // The three value bytes of each 32-bit lane, most significant first.
  return wasm_i8x16_swizzle(values, wasm_i8x16_const(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

std::size_t decode_lines_simd128(const char* text, std::size_t stride, std::size_t lines, char* out) {
  for (std::size_t l = 0; l < lines; ++l, text += stride, out += kLineBytes) {
    v128_t bad = wasm_i8x16_splat(0);
    store(out, bytes_of(text, bad));
    store(out + 12, bytes_of(text + 16, bad));
    store(out + 24, bytes_of(text + 32, bad));
    // 12 bytes of the last step stored as 8 and 4, so nothing lands past the line.
    const v128_t last = bytes_of(text + 48, bad);
    wasm_v128_store64_lane(out + 36, last, 0);
    wasm_v128_store32_lane(out + 44, last, 2);
    const bool tail_clean = decode_groups(text + 64, 1, out + 48);
    if ((wasm_i8x16_bitmask(bad) != 0) || !tail_clean) return l;
  }
  return lines;
}

void multiply_add_simd128(unsigned char* dst, const unsigned char* src, unsigned char factor,
                          std::size_t size) {
  if (factor == 0) return;
  const NibbleProducts products = nibble_products(factor);
  const v128_t low = load(products.low.data());
  const v128_t high = load(products.high.data());
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const v128_t bytes = load(src + i);
    const v128_t product = wasm_v128_xor(wasm_i8x16_swizzle(low, wasm_v128_and(bytes, wasm_i8x16_splat(15))),
                                         wasm_i8x16_swizzle(high, wasm_u8x16_shr(bytes, 4)));
    store(dst + i, wasm_v128_xor(load(dst + i), product));
  }
  multiply_add_portable(dst + i, src + i, factor, size - i);
}

}  // namespace

// A module with SIMD instructions loads only where the engine runs them.
bool runs_simd128() { return true; }

const Kernels kSimd128Kernels = {
    "simd128",   encode_lines_simd128, decode_lines_simd128, update_check_simd128, multiply_add_simd128,
    runs_simd128};

}  // namespace vimbro::detail

#endif
