// The Reed-Solomon erasure code over shards: the parity as sums of the data through the Cauchy
// matrix, and a rebuild that inverts the square part of that matrix which the lost data shards
// and as many surviving parity shards span. The bytes go through the kernel set's multiply-add,
// one stretch of every shard at a time, so that the stretches stay in the cache between the
// shards that read them.
#include "erasure/erasure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "common/galois.h"
#include "kernels/kernels.h"

namespace vimbro::detail {

namespace {

// The bytes of each shard worked on at once: long enough that a kernel call's set-up is small
// beside it, short enough that one stretch of a hundred shards stays in the second-level cache.
constexpr std::size_t kStretch = 8192;

bool valid(ErasureShape shape) {
  return shape.data_shards >= 1 && shape.data_shards <= kMaxShards &&
         shape.parity_shards <= kMaxShards - shape.data_shards;
}

bool overlap(const unsigned char* a, const unsigned char* b, std::size_t size) {
  const std::less<> before;
  return before(a, b + size) && before(b, a + size);
}

// Whether a null pointer stands for a shard of at least one byte.
template <typename Pointer>
bool any_null(std::span<Pointer const> shards, std::size_t size) {
  return size != 0 && std::any_of(shards.begin(), shards.end(), [](Pointer p) { return p == nullptr; });
}

unsigned char coefficient(std::size_t data_shards, std::size_t parity, std::size_t data) {
  // Both points are below kMaxShards, so both fit a byte, and they differ, so their sum is not 0.
  return gf_inverse(static_cast<unsigned char>((data_shards + parity) ^ data));
}

// Inverts the n x n matrix in the left half of rows (n rows of 2n bytes, the right half the
// identity) by Gauss-Jordan elimination, leaving the inverse in the right half. False when the
// matrix is singular, which no square part of a Cauchy matrix is.
bool invert(unsigned char* rows, std::size_t n, const Kernels& kernels) {
  const std::size_t width = 2 * n;
  for (std::size_t column = 0; column < n; ++column) {
    std::size_t pivot = column;
    while (pivot < n && rows[pivot * width + column] == 0) ++pivot;
    if (pivot == n) return false;
    unsigned char* const row = rows + column * width;
    if (pivot != column) std::swap_ranges(row, row + width, rows + pivot * width);
    const unsigned char scale = gf_inverse(row[column]);
    for (std::size_t i = 0; i < width; ++i) row[i] = gf_multiply(row[i], scale);
    for (std::size_t other = 0; other < n; ++other)
      if (other != column)
        kernels.multiply_add(rows + other * width, row, rows[other * width + column], width);
  }
  return true;
}

// target[at, at + size) = the sum of the sources' stretches times their factors.
void combine(unsigned char* target, std::span<const unsigned char* const> sources,
             std::span<const unsigned char> factors, std::size_t at, std::size_t size,
             const Kernels& kernels) {
  std::memset(target + at, 0, size);
  for (std::size_t s = 0; s < sources.size(); ++s)
    kernels.multiply_add(target + at, sources[s] + at, factors[s], size);
}

}  // namespace

unsigned char parity_coefficient(ErasureShape shape, std::size_t parity, std::size_t data) {
  return coefficient(shape.data_shards, parity, data);
}

ErasureStatus encode_parity(ErasureShape shape, std::span<const unsigned char* const> shards_of_data,
                            std::span<unsigned char* const> shards_of_parity, std::size_t shard_size) {
  if (!valid(shape)) return ErasureStatus::kBadShape;
  const std::size_t k = shape.data_shards;
  const std::size_t m = shape.parity_shards;
  if (shards_of_data.size() != k || shards_of_parity.size() != m) return ErasureStatus::kWrongShardCount;
  if (any_null(shards_of_data, shard_size) || any_null(shards_of_parity, shard_size))
    return ErasureStatus::kNoBuffer;
  if (shard_size == 0) return ErasureStatus::kDone;
  for (std::size_t i = 0; i < m; ++i) {
    for (const unsigned char* data : shards_of_data)
      if (overlap(shards_of_parity[i], data, shard_size)) return ErasureStatus::kOverlap;
    for (std::size_t j = 0; j < i; ++j)
      if (overlap(shards_of_parity[i], shards_of_parity[j], shard_size)) return ErasureStatus::kOverlap;
  }
  std::array<unsigned char, kMaxShards> factors{};
  const Kernels& kernels = best_kernels();
  for (std::size_t at = 0; at < shard_size; at += kStretch) {
    const std::size_t size = std::min(kStretch, shard_size - at);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < k; ++j) factors[j] = coefficient(k, i, j);
      combine(shards_of_parity[i], shards_of_data, std::span(factors).first(k), at, size, kernels);
    }
  }
  return ErasureStatus::kDone;
}

ErasureStatus rebuild_shards(ErasureShape shape, std::span<unsigned char* const> shards,
                             std::span<const std::size_t> missing, std::size_t shard_size) {
  if (!valid(shape)) return ErasureStatus::kBadShape;
  const std::size_t k = shape.data_shards;
  const std::size_t m = shape.parity_shards;
  const std::size_t n = k + m;
  if (shards.size() != n) return ErasureStatus::kWrongShardCount;
  std::array<bool, kMaxShards> lost{};
  for (const std::size_t index : missing) {
    if (index >= n || lost[index]) return ErasureStatus::kBadMissing;
    lost[index] = true;
  }
  if (missing.size() > m) return ErasureStatus::kTooManyMissing;
  if (any_null(shards, shard_size)) return ErasureStatus::kNoBuffer;
  if (missing.empty() || shard_size == 0) return ErasureStatus::kDone;
  for (const std::size_t index : missing)
    for (std::size_t other = 0; other < n; ++other)
      if (other != index && overlap(shards[index], shards[other], shard_size)) return ErasureStatus::kOverlap;

  // The lost data shards, and as many surviving parity shards to rebuild them from.
  std::array<std::size_t, kMaxShards> lost_data{};
  std::array<std::size_t, kMaxShards> used_parity{};
  std::size_t e = 0;
  for (std::size_t j = 0; j < k; ++j)
    if (lost[j]) lost_data[e++] = j;
  for (std::size_t i = 0, found = 0; found < e; ++i)
    if (!lost[k + i]) used_parity[found++] = i;

  // Each used parity shard i is the sum of the lost data times the square part B (rows: the used
  // parity, columns: the lost data) plus the sum of the surviving data times its coefficients.
  // So lost = B^-1 (parity - surviving part): lost data shard r is the sum of the used parity
  // shards times row r of B^-1, and of every surviving data shard j times the sum over the used
  // parity i of B^-1[r][i] * coefficient(i, j). (Minus is plus in GF(2^8).)
  const Kernels& kernels = best_kernels();
  std::vector<unsigned char> square(e * 2 * e);
  std::vector<unsigned char> factors(e * n);  // row r: the factor of every shard in lost shard r
  std::vector<unsigned char> column(k);       // the coefficients of one used parity shard
  for (std::size_t row = 0; row < e; ++row) {
    for (std::size_t col = 0; col < e; ++col)
      square[row * 2 * e + col] = coefficient(k, used_parity[row], lost_data[col]);
    square[row * 2 * e + e + row] = 1;
  }
  if (!invert(square.data(), e, kernels)) return ErasureStatus::kBadShape;  // never: see invert()
  for (std::size_t u = 0; u < e; ++u) {
    const std::size_t i = used_parity[u];
    for (std::size_t j = 0; j < k; ++j) column[j] = lost[j] ? 0 : coefficient(k, i, j);
    for (std::size_t r = 0; r < e; ++r) {
      unsigned char* const row = factors.data() + r * n;
      const unsigned char inverse = square[r * 2 * e + e + u];
      row[k + i] = inverse;
      kernels.multiply_add(row, column.data(), inverse, k);
    }
  }

  // Every shard that a rebuilt one reads: the surviving data and the used parity.
  std::array<const unsigned char*, kMaxShards> sources{};
  std::array<unsigned char, kMaxShards> source_factors{};
  std::size_t source_count = 0;
  std::array<std::size_t, kMaxShards> read{};
  for (std::size_t j = 0; j < k; ++j)
    if (!lost[j]) read[source_count++] = j;
  for (std::size_t u = 0; u < e; ++u) read[source_count++] = k + used_parity[u];
  for (std::size_t s = 0; s < source_count; ++s) sources[s] = shards[read[s]];

  // The lost parity, from the data once it is whole.
  std::array<const unsigned char*, kMaxShards> data{};
  std::array<unsigned char, kMaxShards> parity_factors{};
  std::copy(shards.begin(), shards.begin() + static_cast<std::ptrdiff_t>(k), data.begin());

  for (std::size_t at = 0; at < shard_size; at += kStretch) {
    const std::size_t size = std::min(kStretch, shard_size - at);
    for (std::size_t r = 0; r < e; ++r) {
      for (std::size_t s = 0; s < source_count; ++s) source_factors[s] = factors[r * n + read[s]];
      combine(shards[lost_data[r]], std::span(sources).first(source_count),
              std::span(source_factors).first(source_count), at, size, kernels);
    }
    for (std::size_t i = 0; i < m; ++i) {
      if (!lost[k + i]) continue;
      for (std::size_t j = 0; j < k; ++j) parity_factors[j] = coefficient(k, i, j);
      combine(shards[k + i], std::span(data).first(k), std::span(parity_factors).first(k), at, size, kernels);
    }
  }
  return ErasureStatus::kDone;
}

}  // namespace vimbro::detail
