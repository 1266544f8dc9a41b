// The group codec against its worked examples, its conversions of odd arguments, and every
// group value against plain arithmetic.
#include "bitcodec.h"

#include <gtest/gtest.h>

#include <string>

#include "driver.h"

namespace encoder {
namespace {

// Checks the text codec at two depths: a few groups worked out by hand, then a sweep that compares
// its output with plain base 64 arithmetic. A full group takes two steps, MAKE_CBITS from three
// bytes to 24 bits and MAKE_CBYTE from those bits to four characters, while tail_group turns one
// or two left-over bytes straight into two or three characters. The remaining tests pin down how
// the conversions treat odd widths, wrong types, short texts and stray characters.
struct GroupCase {
  std::string bytes;
  // Left empty for tails, since tail_group goes from bytes to characters with no bit string in
  // between.
  const char* bits;
  const char* characters;
};

TEST(Codec, WorkedExamples) {
  // "abc" is 0x616263, whose bits split into 24, 22, 9 and 35; adding 48 gives the codes of H, F,
  // 9 and S.
  const GroupCase full_groups[] = {
      {"abc", "011000010110001001100011", "HF9S"},
      {"def", "011001000110010101100110", "I6EV"},
      {std::string(3, '\0'), "000000000000000000000000", "0000"},
      {"\xFF\xFF\xFF", "111111111111111111111111", "oooo"},
  };
  for (const GroupCase& c : full_groups) {
    BitString bits = MAKE_CBITS(c.bytes);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(MAKE_CBYTE(bits.view()), c.characters) << c.bits;
  }
  // "a" is 97 = 1 * 64 + 33, hence "1Q": the spare zero bits of a tail stand in front of the
  // value, not behind it as in standard Base64.
  const GroupCase tails[] = {
      {"a", "", "1Q"},   {"g", "", "1W"},   {std::string(1, '\0'), "", "00"},  {"\xFF", "", "3o"},
      {"ab", "", "65R"}, {"de", "", "6AU"}, {std::string(2, '\0'), "", "000"}, {"\xFF\xFF", "", "?oo"},
  };
  for (const GroupCase& c : tails) EXPECT_EQ(tail_group(c.bytes), c.characters) << c.characters;
  // Neither an empty text nor a full group is a tail, so both give nothing.
  EXPECT_EQ(tail_group(""), "");
  EXPECT_EQ(tail_group("abc"), "");
}

// Every group is the big-endian value of its bytes in base 64, digits 48 + d, leading zeros kept.
std::string base64_digits(unsigned long value, int digits) {
  std::string out;
  for (int i = digits - 1; i >= 0; --i) out += static_cast<char>(48 + ((value >> (6 * i)) & 63));
  return out;
}

TEST(Codec, EveryGroupIsItsValueInBase64) {
  for (unsigned b1 = 0; b1 < 256; ++b1) {
    for (unsigned b2 = 0; b2 < 256; ++b2) {
      const std::string two = {static_cast<char>(b1), static_cast<char>(b2)};
      ASSERT_EQ(tail_group(two), base64_digits(b1 << 8 | b2, 3)) << b1 << " " << b2;
      // The first two bytes run through all 65536 pairs; the third takes values beside the 6-bit
      // and 7-bit borders and one that varies with the pair.
      for (unsigned b3 : {0u, 1u, 63u, 64u, 127u, 128u, 200u, 255u, (b1 + b2) & 255}) {
        const std::string three = two + static_cast<char>(b3);
        ASSERT_EQ(MAKE_CBYTE(MAKE_CBITS(three).view()), base64_digits(b1 << 16 | b2 << 8 | b3, 4));
      }
    }
    const std::string one(1, static_cast<char>(b1));
    ASSERT_EQ(tail_group(one), base64_digits(b1, 2));
    // No encoder writes a one-byte tail above "3" or a two-byte tail above "?".
    EXPECT_LE(tail_group(one).chars[0], '3');
    // A second byte of 255 gives the largest tail for this first byte; at the top, 0xFFFF >> 12 is
    // 15, and 48 + 15 is "?".
    EXPECT_LE(tail_group(one + '\xFF').chars[0], '?');
  }
}

TEST(Codec, Int2bConversions) {
  struct Case {
    Value value, width;
    const char* bits;
  };
  // A width of 2.9 counts as 2 and keeps the low bits "10" of 110, while 0, -1, 9 and a text fall
  // back to eight. Negative and non-numeric values become 0, and 259 keeps its low byte, 3.
  const Case cases[] = {
      {0, {}, "00000000"},  {128, {}, "10000000"},     {255, {}, "11111111"},
      {5, 3, "101"},        {255, 4, "1111"},          {6, 2.9, "10"},
      {6, 0, "00000110"},   {6, -1, "00000110"},       {6, 9, "00000110"},
      {6, "3", "00000110"}, {{}, {}, "00000000"},      {-5, {}, "00000000"},
      {-5, 3, "000"},       {"7", {}, "00000000"},     {6.9, {}, "00000110"},
      {1, 1, "1"},          {256 + 3, {}, "00000011"},
  };
  for (const Case& c : cases) EXPECT_EQ(INT2B(c.value, c.width), c.bits) << c.bits;
  EXPECT_EQ(INT2B(), "00000000");
}

TEST(Codec, B2intConversions) {
  struct Case {
    Value bits;
    std::int16_t value;
  };
  const std::string sixteen_ones(16, '1');
  const std::string one_fifteen_zeros = "1" + std::string(15, '0');
  const std::string one_sixteen_zeros = "1" + std::string(16, '0');
  // Sixteen characters counted from the right give 3; counted from the left they would give
  // -32768.
  const std::string eighteen_from_the_right = "1" + std::string(16, '0') + "11";
  const Case cases[] = {
      {"", 0},
      {"101", 5},
      {"000101", 5},
      {"111111", 63},
      {"1x1", 5},
      {"abc", 0},
      {42, 0},
      {{}, 0},
      {"0111111111111111", 32767},
      {std::string_view(one_fifteen_zeros), -32768},
      {std::string_view(sixteen_ones), -1},
      {std::string_view(one_sixteen_zeros), 0},
      {std::string_view(eighteen_from_the_right), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(B2INT(c.bits), c.value);
  EXPECT_EQ(B2INT(), 0);
}

TEST(Codec, MakeCbitsTakesThreeBytesPaddingWithZeroBytes) {
  EXPECT_EQ(MAKE_CBITS("ab"), "0110000101100010" + std::string(8, '0'));
  EXPECT_EQ(MAKE_CBITS("abcd"), MAKE_CBITS("abc"));
  EXPECT_EQ(MAKE_CBITS(""), std::string(24, '0'));
  EXPECT_EQ(MAKE_CBITS(std::string("a\0c", 3)), "01100001" + std::string(8, '0') + "01100011");
}

TEST(Codec, MakeCbyteReadsOnlyTheFirst24CharactersAndCountsOnlyOnes) {
  const std::string abc = "011000010110001001100011";
  EXPECT_EQ(MAKE_CBYTE(abc + "111111"), "HF9S");
  // Anything but "1" is a 0 bit.
  EXPECT_EQ(MAKE_CBYTE("x11xxx" + abc.substr(6)), "HF9S");
  // A short text is read only as far as it goes.
  EXPECT_EQ(MAKE_CBYTE("111111"), "o000");
  EXPECT_EQ(MAKE_CBYTE(""), "0000");
}

}  // namespace
}  // namespace encoder
