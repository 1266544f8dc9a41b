// Arithmetic in GF(2^8), the field of the erasure code (erasure.h): bytes as polynomials over
// GF(2) modulo x^8 + x^4 + x^3 + x^2 + 1 (0x11D, the polynomial of most Reed-Solomon codes), with
// 2 as the generator of its multiplicative group. Addition is XOR; products go through tables of
// logarithms and powers, made when the library is compiled.
//
// Contract: every function takes any bytes. Zero has no inverse and divides nothing:
// gf_inverse(0) and gf_divide(a, 0) return 0, which is no inverse and no quotient of anything, so
// that a caller who may hand in 0 must check it first.
#pragma once

#include <array>
#include <cstddef>

namespace vimbro::detail {

inline constexpr unsigned kGaloisPolynomial = 0x11D;

// kGaloisPower[i] = 2^i for i in 0..509, twice round the group's 255 elements, so that the sum of
// two logarithms indexes it without a reduction; kGaloisLog[a] for a != 0 is the i in 0..254 with
// 2^i = a (kGaloisLog[0] is 0 and means nothing).
struct GaloisTables {
  std::array<unsigned char, 510> power;
  std::array<unsigned char, 256> log;
};
inline constexpr GaloisTables kGaloisTables = [] {
  GaloisTables tables{};
  unsigned value = 1;
  for (std::size_t i = 0; i < 255; ++i) {
    tables.power[i] = static_cast<unsigned char>(value);
    tables.power[i + 255] = static_cast<unsigned char>(value);
    tables.log[value] = static_cast<unsigned char>(i);
    value <<= 1;
    if (value & 0x100) value ^= kGaloisPolynomial;
  }
  return tables;
}();

constexpr unsigned char gf_multiply(unsigned char a, unsigned char b) {
  if (a == 0 || b == 0) return 0;
  return kGaloisTables.power[std::size_t{kGaloisTables.log[a]} + kGaloisTables.log[b]];
}

// a / b; 0 when b is 0.
constexpr unsigned char gf_divide(unsigned char a, unsigned char b) {
  if (a == 0 || b == 0) return 0;
  return kGaloisTables.power[std::size_t{kGaloisTables.log[a]} + 255 - kGaloisTables.log[b]];
}

// 1 / a; 0 when a is 0.
constexpr unsigned char gf_inverse(unsigned char a) { return gf_divide(1, a); }

// The products of factor with every low nibble (low[n] = factor * n) and every high nibble
// (high[n] = factor * (n << 4)): a byte's product is low[byte & 15] ^ high[byte >> 4], as
// multiplication distributes over the XOR of the two nibbles. The vector kernels look both up
// with one byte shuffle each. Made by doubling rather than through the logarithms, as a kernel
// makes them at every call: some shifts and XORs.
struct NibbleProducts {
  std::array<unsigned char, 16> low;
  std::array<unsigned char, 16> high;
};
constexpr unsigned char gf_double(unsigned char a) {
  return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) != 0 ? kGaloisPolynomial & 0xFF : 0));
}
constexpr NibbleProducts nibble_products(unsigned char factor) {
  // Entry n of a table is the XOR of the products of n's bits, which doubling makes one by one.
  const auto fill = [](std::array<unsigned char, 16>& table, unsigned char one) {
    const unsigned char bits[4] = {one, gf_double(one), gf_double(gf_double(one)),
                                   gf_double(gf_double(gf_double(one)))};
    for (unsigned n = 0; n < 16; ++n) {
      unsigned char product = 0;
      for (unsigned bit = 0; bit < 4; ++bit)
        if ((n >> bit & 1) != 0) product ^= bits[bit];
      table[n] = product;
    }
  };
  NibbleProducts products{};
  fill(products.low, factor);
  fill(products.high, gf_double(gf_double(gf_double(gf_double(factor)))));
  return products;
}

}  // namespace vimbro::detail
