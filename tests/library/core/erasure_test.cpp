// The erasure code: parity as its header defines it, every pattern of lost shards rebuilt for
// small shapes and random ones for large, and every misuse refused with its value and nothing
// written. Runs under each kernel set (VIMBRO_KERNELS), as the code uses the set in use.
#include "erasure/erasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "common/galois.h"

namespace vimbro::detail {
namespace {

// k + m shards of one size, the data random and the parity encoded.
struct Shards {
  ErasureShape shape;
  std::vector<std::vector<unsigned char>> bytes;

  Shards(ErasureShape s, std::size_t size, std::mt19937& generator)
      : shape(s), bytes(s.data_shards + s.parity_shards, std::vector<unsigned char>(size)) {
    for (std::size_t j = 0; j < s.data_shards; ++j)
      for (unsigned char& byte : bytes[j]) byte = static_cast<unsigned char>(generator());
    EXPECT_EQ(encode_parity(shape, data(), parity(), size), ErasureStatus::kDone);
  }
  std::vector<unsigned char*> all() {
    std::vector<unsigned char*> pointers;
    for (std::vector<unsigned char>& shard : bytes) pointers.push_back(shard.data());
    return pointers;
  }
  std::vector<const unsigned char*> data() {
    const std::vector<unsigned char*> pointers = all();
    return {pointers.begin(), pointers.begin() + static_cast<std::ptrdiff_t>(shape.data_shards)};
  }
  std::vector<unsigned char*> parity() {
    const std::vector<unsigned char*> pointers = all();
    return {pointers.begin() + static_cast<std::ptrdiff_t>(shape.data_shards), pointers.end()};
  }
};

// Parity shard i, byte b: the sum over the data shards j of data[j][b] / ((k + i) XOR j).
TEST(Erasure, ParityIsTheCauchySumOfTheData) {
  std::mt19937 generator(21);
  for (const ErasureShape shape : {ErasureShape{1, 1}, ErasureShape{3, 2}, ErasureShape{10, 4},
                                   ErasureShape{100, 5}, ErasureShape{1, 254}, ErasureShape{254, 1}}) {
    const std::size_t size = 8192 + 77;  // more than one stretch, and a short one after it
    Shards shards(shape, size, generator);
    const std::size_t k = shape.data_shards;
    for (std::size_t i = 0; i < shape.parity_shards; ++i) {
      std::vector<unsigned char> expected(size, 0);
      for (std::size_t j = 0; j < k; ++j) {
        const unsigned char factor = gf_divide(1, static_cast<unsigned char>((k + i) ^ j));
        ASSERT_EQ(parity_coefficient(shape, i, j), factor);
        for (std::size_t b = 0; b < size; ++b) expected[b] ^= gf_multiply(factor, shards.bytes[j][b]);
      }
      ASSERT_EQ(shards.bytes[k + i], expected) << k << "+" << shape.parity_shards << ", parity " << i;
    }
  }
}

// Spoils the shards that missing names, rebuilds them and compares them with the originals.
void expect_rebuilt(const Shards& original, const std::vector<std::size_t>& missing, std::size_t size) {
  Shards damaged = original;
  for (const std::size_t index : missing)
    std::fill(damaged.bytes[index].begin(), damaged.bytes[index].end(), 0xA5);
  ASSERT_EQ(rebuild_shards(original.shape, damaged.all(), missing, size), ErasureStatus::kDone);
  for (std::size_t s = 0; s < damaged.bytes.size(); ++s) {
    ASSERT_EQ(damaged.bytes[s], original.bytes[s])
        << original.shape.data_shards << "+" << original.shape.parity_shards << ": shard " << s << " of "
        << testing::PrintToString(missing);
  }
}

// Every set of at most m shards of k + m, for k up to 8 and m up to 4.
TEST(Erasure, EveryPatternOfLostShardsIsRebuiltForSmallShapes) {
  std::mt19937 generator(22);
  for (std::size_t k = 1; k <= 8; ++k) {
    for (std::size_t m = 0; m <= 4; ++m) {
      const ErasureShape shape{k, m};
      const std::size_t size = 1 + generator() % 70;
      Shards shards(shape, size, generator);
      const std::size_t n = k + m;
      for (std::uint32_t pattern = 0; pattern < (1u << n); ++pattern) {
        if (static_cast<std::size_t>(std::popcount(pattern)) > m) continue;
        std::vector<std::size_t> missing;
        for (std::size_t s = 0; s < n; ++s)
          if (pattern >> s & 1) missing.push_back(s);
        std::shuffle(missing.begin(), missing.end(), generator);  // any order
        expect_rebuilt(shards, missing, size);
      }
    }
  }
}

// Random sets of lost shards, m of them and fewer, for large shapes and shards longer than one
// stretch of the code's loops.
TEST(Erasure, RandomPatternsOfLostShardsAreRebuiltForLargeShapes) {
  struct Case {
    ErasureShape shape;
    std::size_t size;
    int patterns;
  };
  const Case cases[] = {
      {{200, 55}, 300, 12}, {{50, 5}, 20000, 12}, {{1, 254}, 50, 6}, {{254, 1}, 50, 6}, {{128, 127}, 40, 6}};
  std::mt19937 generator(23);
  for (const Case& c : cases) {
    Shards shards(c.shape, c.size, generator);
    const std::size_t n = c.shape.data_shards + c.shape.parity_shards;
    std::vector<std::size_t> all(n);
    std::iota(all.begin(), all.end(), std::size_t{0});
    for (int p = 0; p < c.patterns; ++p) {
      std::shuffle(all.begin(), all.end(), generator);
      // Half the patterns lose all that the code can rebuild, the first of them every data shard
      // it can.
      std::size_t lost = p % 2 == 0 ? c.shape.parity_shards : generator() % (c.shape.parity_shards + 1);
      if (p == 0) std::iota(all.begin(), all.end(), std::size_t{0});
      lost = std::min(lost, n);
      expect_rebuilt(shards,
                     std::vector<std::size_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(lost)),
                     c.size);
    }
  }
}

TEST(Erasure, ShardsOfNoBytesAndOfOneByte) {
  std::mt19937 generator(24);
  const ErasureShape shape{5, 3};
  Shards one(shape, 1, generator);
  expect_rebuilt(one, {0, 2, 7}, 1);
  expect_rebuilt(one, {5, 6, 7}, 1);
  // No bytes: nothing to read or write, so no buffers either.
  std::vector<const unsigned char*> no_data(5, nullptr);
  std::vector<unsigned char*> no_parity(3, nullptr);
  std::vector<unsigned char*> none(8, nullptr);
  EXPECT_EQ(encode_parity(shape, no_data, no_parity, 0), ErasureStatus::kDone);
  EXPECT_EQ(rebuild_shards(shape, none, std::vector<std::size_t>{1, 4, 6}, 0), ErasureStatus::kDone);
  EXPECT_EQ(rebuild_shards(shape, none, std::vector<std::size_t>{1, 4, 6, 7}, 0),
            ErasureStatus::kTooManyMissing);
}

// Every misuse returns its value, and no shard changes.
TEST(Erasure, MisuseIsRefusedWithItsValueAndNothingWritten) {
  std::mt19937 generator(25);
  const ErasureShape shape{4, 2};
  const std::size_t size = 33;
  Shards original(shape, size, generator);
  struct Case {
    const char* what;
    ErasureShape shape;
    std::vector<std::size_t> missing;
    int shard_count_change;  // pointers taken from the end (negative) or added
    int null_shard;          // index of a shard given as a null pointer, or -1
    int alias_of_first;      // index of a shard given as the first shard's bytes, or -1
    ErasureStatus rebuild;   // what rebuild_shards() returns
  };
  const Case cases[] = {
      {"no data shards", {0, 2}, {0}, 0, -1, -1, ErasureStatus::kBadShape},
      {"k + m above 255", {200, 56}, {0}, 0, -1, -1, ErasureStatus::kBadShape},
      {"a huge m", {4, SIZE_MAX}, {0}, 0, -1, -1, ErasureStatus::kBadShape},
      {"a pointer short", shape, {0}, -1, -1, -1, ErasureStatus::kWrongShardCount},
      {"a pointer too many", shape, {0}, 1, -1, -1, ErasureStatus::kWrongShardCount},
      {"an index past the shards", shape, {6}, 0, -1, -1, ErasureStatus::kBadMissing},
      {"an index twice", shape, {1, 1}, 0, -1, -1, ErasureStatus::kBadMissing},
      {"more missing than parity", shape, {0, 3, 5}, 0, -1, -1, ErasureStatus::kTooManyMissing},
      {"every shard missing", shape, {0, 1, 2, 3, 4, 5}, 0, -1, -1, ErasureStatus::kTooManyMissing},
      {"a null shard read", shape, {0}, 0, 2, -1, ErasureStatus::kNoBuffer},
      {"a null shard written", shape, {0}, 0, 0, -1, ErasureStatus::kNoBuffer},
      {"a missing shard on a shard read", shape, {3}, 0, -1, 3, ErasureStatus::kOverlap},
      {"a shard read on a missing one", shape, {0}, 0, -1, 4, ErasureStatus::kOverlap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shards shards = original;
    std::vector<unsigned char*> pointers = shards.all();
    if (c.null_shard >= 0) pointers[static_cast<std::size_t>(c.null_shard)] = nullptr;
    if (c.alias_of_first >= 0) pointers[static_cast<std::size_t>(c.alias_of_first)] = pointers[0] + 1;
    if (c.shard_count_change < 0) pointers.pop_back();
    if (c.shard_count_change > 0) pointers.push_back(pointers[0]);
    EXPECT_EQ(rebuild_shards(c.shape, pointers, c.missing, size), c.rebuild);
    EXPECT_EQ(shards.bytes, original.bytes);
  }
}

TEST(Erasure, EncodeRefusesMisuseWithItsValueAndNothingWritten) {
  std::mt19937 generator(26);
  const ErasureShape shape{3, 2};
  const std::size_t size = 17;
  Shards original(shape, size, generator);
  struct Case {
    const char* what;
    ErasureShape shape;
    std::size_t data_count;
    std::size_t parity_count;
    bool null_data;
    int alias;  // 0: none, 1: parity 1 on data 2, 2: parity 1 on parity 0
    ErasureStatus status;
  };
  const Case cases[] = {
      {"no data shards", {0, 2}, 0, 2, false, 0, ErasureStatus::kBadShape},
      {"k + m above 255", {3, 253}, 3, 2, false, 0, ErasureStatus::kBadShape},
      {"a data pointer short", shape, 2, 2, false, 0, ErasureStatus::kWrongShardCount},
      {"a parity pointer too many", shape, 3, 3, false, 0, ErasureStatus::kWrongShardCount},
      {"a null data shard", shape, 3, 2, true, 0, ErasureStatus::kNoBuffer},
      {"parity on data", shape, 3, 2, false, 1, ErasureStatus::kOverlap},
      {"parity on parity", shape, 3, 2, false, 2, ErasureStatus::kOverlap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shards shards = original;
    std::vector<unsigned char*> pointers = shards.all();
    for (std::size_t i = 3; i < 5; ++i) std::fill(shards.bytes[i].begin(), shards.bytes[i].end(), 0x5A);
    const std::vector<std::vector<unsigned char>> before = shards.bytes;
    std::vector<const unsigned char*> data(pointers.begin(), pointers.begin() + 3);
    std::vector<unsigned char*> parity(pointers.begin() + 3, pointers.end());
    if (c.null_data) data[1] = nullptr;
    if (c.alias == 1) parity[1] = pointers[2] + 5;
    if (c.alias == 2) parity[1] = pointers[3] + size - 1;
    data.resize(c.data_count, pointers[0]);
    parity.resize(c.parity_count, pointers[4]);
    EXPECT_EQ(encode_parity(c.shape, data, parity, size), c.status);
    EXPECT_EQ(shards.bytes, before);
  }
}

// Read-only shards may share bytes: a run of zero data shards given as one buffer.
TEST(Erasure, DataShardsMayShareTheirBytes) {
  std::mt19937 generator(27);
  const ErasureShape shape{6, 3};
  const std::size_t size = 50;
  Shards shards(shape, size, generator);
  const std::vector<unsigned char> zeros(size, 0);
  for (std::size_t j = 3; j < 6; ++j) std::fill(shards.bytes[j].begin(), shards.bytes[j].end(), 0);
  std::vector<const unsigned char*> data = shards.data();
  for (std::size_t j = 3; j < 6; ++j) data[j] = zeros.data();
  std::vector<std::vector<unsigned char>> parity(3, std::vector<unsigned char>(size));
  std::vector<unsigned char*> parity_pointers = {parity[0].data(), parity[1].data(), parity[2].data()};
  ASSERT_EQ(encode_parity(shape, data, parity_pointers, size), ErasureStatus::kDone);
  ASSERT_EQ(encode_parity(shape, shards.data(), shards.parity(), size), ErasureStatus::kDone);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(parity[i], shards.bytes[6 + i]) << i;
}

}  // namespace
}  // namespace vimbro::detail
