// The scalar line codec of the kernels: every last body line that an encoder writes decodes to
// its bytes, as the reference encoder writes it, and every other line gets the fault that says
// what is wrong with it, at its column.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kernels/kernels.h"
#include "reference.h"
#include "tempdir.h"
#include "vimbro/format.h"

namespace vimbro::detail {
namespace {

// The digits of the last body line in the reference encoding of bytes (fewer than 51 of them).
std::string last_line_of(const std::string& bytes) {
  const std::string text = testkit::reference_encoding("x", bytes);
  const std::size_t begin = text.find("+++ZQBegin+++\r\n") + 15;
  return text.substr(begin, text.rfind("\r\n+++ZQEnd+++") - begin);
}

TEST(ScalarLine, EveryLastLineOfTheReferenceDecodesToItsBytes) {
  for (std::size_t n = 0; n < kLineBytes; ++n) {
    for (unsigned seed = 0; seed < 20; ++seed) {
      const std::string bytes = testkit::random_bytes(n, seed * 100 + static_cast<unsigned>(n));
      const std::string digits = last_line_of(bytes);
      char out[kLineBytes + 8];
      const Decoded decoded = decode_line(digits, out);
      ASSERT_FALSE(decoded.fault) << n << ": " << digits;
      ASSERT_EQ(std::string(out, decoded.bytes), bytes) << n;
      EXPECT_EQ(first_bad_column(digits), 0u);
    }
  }
}

TEST(ScalarLine, EveryOtherLineGetsItsFault) {
  // Lengths that no last body line has: a single digit after the groups, and 68 or more.
  for (std::size_t length = 0; length <= kLineDigits + 4; ++length) {
    const std::string digits(length, '0');  // zero fill bits: any tail group is one
    char out[kLineBytes + 8];
    const Decoded decoded = decode_line(digits, out);
    const bool writable = length < kLineDigits && length % 4 != 1;
    ASSERT_EQ(!decoded.fault, writable) << length;
    if (!writable) {
      EXPECT_EQ(decoded.fault->problem, Problem::kBadLastLine) << length;
      EXPECT_EQ(decoded.fault->detail, length);
      EXPECT_EQ(decoded.fault->line, 0u);
    }
  }
  // A character that is no digit, at every column of the longest last line, is found there; the
  // bytes on both sides of the alphabet are not digits.
  const std::string good = last_line_of(std::string(kLineBytes - 1, 'z'));
  ASSERT_EQ(good.size(), kLineDigits - 1);
  for (std::size_t column = 1; column <= good.size(); ++column) {
    for (const char bad : {'/', 'p', '\r', '\0', '\xff'}) {
      std::string digits = good;
      digits[column - 1] = bad;
      char out[kLineBytes + 8];
      const Decoded decoded = decode_line(digits, out);
      ASSERT_TRUE(decoded.fault) << column;
      EXPECT_EQ(decoded.fault->problem, Problem::kBadCharacter);
      EXPECT_EQ(decoded.fault->detail, column);
      EXPECT_EQ(first_bad_column(digits), column);
    }
  }
}

}  // namespace
}  // namespace vimbro::detail
