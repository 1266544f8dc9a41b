// The numbers of the tools' messages, in groups of three, and the sizes that --part-size reads
// as split(1) reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "numbers.h"
#include "options.h"

namespace {

// Checks the text that tools::grouped and tools::bytes give for a number, and the size that
// encode_tool::read_size gives for a text. The cases are tables walked by one loop each, and a
// failed row does not stop the rows after it.
TEST(Numbers, DigitsInGroupsOfThree) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {65525, "65,525"},
      {100000, "100,000"},
      {1626603520, "1,626,603,520"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(tools::grouped(value), text);
  EXPECT_EQ(tools::bytes(0), "0 bytes");
  // Only 1 takes the singular; 0 is plural.
  EXPECT_EQ(tools::bytes(1), "1 byte");
  // 2^31 is one past the largest signed 32-bit value, so a narrowed argument would show.
  EXPECT_EQ(tools::bytes(2147483648), "2,147,483,648 bytes");
}

TEST(Numbers, PartSizesAreReadAsSplitReadsThem) {
  constexpr std::uint64_t kKi = 1024;
  // A bare letter or one with "iB" counts in powers of 1024, one with "B" in powers of 1000.
  // Letter case matters: "2k" and "2kB" are read, "1kiB" and "1g" are not. At the upper edge
  // 16777215T is 2^64 - 2^40 and fits, while 16777216T is 2^64 exactly and does not.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"2000", 2000},
      {"1", 1},
      {"2K", 2 * kKi},
      {"2k", 2 * kKi},
      {"2KiB", 2 * kKi},
      {"2KB", 2000},
      {"2kB", 2000},
      {"3M", 3 * kKi * kKi},
      {"3MiB", 3 * kKi * kKi},
      {"3MB", 3000000},
      {"1G", kKi * kKi * kKi},
      {"1GiB", kKi * kKi * kKi},
      {"1GB", 1000000000},
      {"2T", 2 * kKi * kKi * kKi * kKi},
      {"2TiB", 2 * kKi * kKi * kKi * kKi},
      {"2TB", 2000000000000},
      {"18446744073709551615", UINT64_MAX},
      {"16777215T", 16777215 * kKi * kKi * kKi * kKi},
      // Nonsense, and sizes past 2^64 - 1.
      {"", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"K", std::nullopt},
      {"KiB", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5M", std::nullopt},
      {" 1K", std::nullopt},
      {"1K ", std::nullopt},
      {"1 K", std::nullopt},
      {"10X", std::nullopt},
      {"1Kib", std::nullopt},
      {"1kiB", std::nullopt},
      {"1mb", std::nullopt},
      {"1g", std::nullopt},
      {"1KK", std::nullopt},
      {"1P", std::nullopt},
      {"0x10", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"16777216T", std::nullopt},
      {"18446744073709552KB", std::nullopt},
  };
  // The quotes make an empty text or a stray blank visible in the failure message.
  for (const auto& [text, size] : cases) EXPECT_EQ(encode_tool::read_size(text), size) << "'" << text << "'";
}

}  // namespace
