// GF(2^8): the tables against a multiply by shifts and XORs for every pair of bytes, the nibble
// products of every factor, and every kernel set's multiply-add at every length, place and
// factor that its vectors and tails meet.
#include "common/galois.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernels/kernels.h"

namespace vimbro::detail {
namespace {

// a * b modulo 0x11D, one bit of b at a time: no tables.
unsigned char slow_multiply(unsigned a, unsigned b) {
  unsigned product = 0;
  for (; b != 0; b >>= 1, a <<= 1) {
    if (a & 0x100) a ^= 0x11D;
    if (b & 1) product ^= a;
  }
  return static_cast<unsigned char>(product);
}

TEST(Galois, EveryPairMultipliesDividesAndInvertsAsThePolynomialSays) {
  for (unsigned a = 0; a < 256; ++a) {
    const auto x = static_cast<unsigned char>(a);
    for (unsigned b = 0; b < 256; ++b) {
      const auto y = static_cast<unsigned char>(b);
      const unsigned char product = gf_multiply(x, y);
      ASSERT_EQ(product, slow_multiply(a, b)) << a << " * " << b;
      ASSERT_EQ(gf_divide(x, y), b == 0 ? 0 : slow_multiply(a, gf_inverse(y))) << a << " / " << b;
      if (b != 0) {
        ASSERT_EQ(gf_divide(product, y), x) << a << " * " << b << " / " << b;
      }
    }
    if (a != 0) {
      ASSERT_EQ(slow_multiply(a, gf_inverse(x)), 1) << "1 / " << a;
    }
  }
  EXPECT_EQ(gf_inverse(0), 0);
}

TEST(Galois, TwoGeneratesTheGroup) {
  std::vector<bool> seen(256, false);
  unsigned char power = 1;
  for (int i = 0; i < 255; ++i, power = gf_multiply(power, 2)) {
    ASSERT_FALSE(seen[power]) << "2^" << i << " came before";
    seen[power] = true;
  }
  EXPECT_EQ(power, 1);
  EXPECT_FALSE(seen[0]);
}

TEST(Galois, NibbleProductsOfEveryFactor) {
  for (unsigned f = 0; f < 256; ++f) {
    const NibbleProducts products = nibble_products(static_cast<unsigned char>(f));
    for (unsigned n = 0; n < 16; ++n) {
      ASSERT_EQ(products.low[n], slow_multiply(f, n)) << f << " low " << n;
      ASSERT_EQ(products.high[n], slow_multiply(f, n << 4)) << f << " high " << n;
    }
  }
}

// Every set against a byte-by-byte multiply-add, at every length up to 300 (the vectors, the
// unrolled steps and every tail) and every place of dst and src within 32 bytes, with guard
// bytes around dst that must stay as they were.
TEST(Kernels, EveryMultiplyAddAgreesWithTheByteByByteSum) {
  constexpr std::size_t kGuard = 40;
  std::mt19937 generator(11);
  std::vector<unsigned char> src(300 + 32);
  for (unsigned char& byte : src) byte = static_cast<unsigned char>(generator());
  std::vector<unsigned char> start(kGuard + 300 + 32 + kGuard);
  for (unsigned char& byte : start) byte = static_cast<unsigned char>(generator());
  const unsigned char fixed_factors[] = {0, 1, 2, 0x80, 0x8E, 0xFF};
  for (const Kernels& kernels : supported_kernels()) {
    for (std::size_t size = 0; size <= 300; ++size) {
      for (std::size_t offset = 0; offset < 32; ++offset) {
        const std::size_t src_offset = (offset * 7 + 3) % 32;
        const auto factor = (size + offset) % 8 < 6 ? fixed_factors[(size + offset) % 8]
                                                    : static_cast<unsigned char>(generator());
        std::vector<unsigned char> expected = start;
        std::vector<unsigned char> got = start;
        for (std::size_t i = 0; i < size; ++i)
          expected[kGuard + offset + i] ^= slow_multiply(factor, src[src_offset + i]);
        kernels.multiply_add(got.data() + kGuard + offset, src.data() + src_offset, factor, size);
        ASSERT_EQ(got, expected) << kernels.name << ": size " << size << ", dst at " << offset << ", src at "
                                 << src_offset << ", factor " << int{factor};
      }
    }
  }
}

// dst and src the same bytes: each byte becomes itself times factor plus 1.
TEST(Kernels, EveryMultiplyAddTakesTheSameBytesAsDstAndSrc) {
  std::mt19937 generator(12);
  for (const Kernels& kernels : supported_kernels()) {
    for (const std::size_t size : {1u, 15u, 16u, 33u, 64u, 100u, 257u, 1000u}) {
      std::vector<unsigned char> bytes(size);
      for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator());
      const auto factor = static_cast<unsigned char>(2 + generator() % 254);
      std::vector<unsigned char> expected = bytes;
      for (unsigned char& byte : expected) byte = slow_multiply(byte, factor ^ 1);
      kernels.multiply_add(bytes.data(), bytes.data(), factor, size);
      ASSERT_EQ(bytes, expected) << kernels.name << ": size " << size;
    }
  }
}

}  // namespace
}  // namespace vimbro::detail
