// The erasure code of the repair data: a systematic Reed-Solomon code over GF(2^8) (galois.h).
// k data shards and m parity shards, all of one length; any k of the k + m shards rebuild the
// others. Byte b of every shard makes one code word, so shards of n bytes run n code words side
// by side. A code word has at most 255 shards (kMaxShards); a caller with more slices than that
// makes each shard a stripe of slices, one of each code word that the stripe crosses, so that a
// run of lost slices costs each code word a few shards only. Each shard is one pointer, so the
// stripes lie wherever the caller keeps them.
//
// The code: data shard j is column j; parity shard i is the sum over j of
// data[j] * 1 / ((k + i) XOR j), a Cauchy matrix over the points k + i and j, which are all
// distinct, so that every square part of it is invertible. A later reader of repair data relies
// on exactly these coefficients.
//
// Memory: the caller owns every shard and passes one pointer per shard, each to shard_size bytes
// (not checked; a null pointer is refused unless shard_size is 0). The calls read the shards they
// are given and write only the shards they are asked for (the parity, the missing ones), and
// only when they return kDone. rebuild_shards() allocates its matrices once per call (e rows of
// 2e + k + m bytes for e lost data shards: at most 65 KiB), nothing in its loops. Shards that are
// only read may share memory; a shard that is written must overlap no other shard (refused with
// kOverlap).
#pragma once

#include <cstddef>
#include <span>

namespace vimbro::detail {

// The most shards, data and parity together, of one code word in GF(2^8).
inline constexpr std::size_t kMaxShards = 255;

struct ErasureShape {
  std::size_t data_shards = 0;    // k, at least 1
  std::size_t parity_shards = 0;  // m, which may be 0; k + m <= kMaxShards
};

enum class ErasureStatus {
  kDone,
  kBadShape,         // k is 0, or k + m is above kMaxShards
  kWrongShardCount,  // the pointers given are not as many as the shape says
  kNoBuffer,         // a null pointer for a shard of at least one byte
  kOverlap,          // a shard to be written overlaps another shard
  kBadMissing,       // a missing shard's index is k + m or above, or named twice
  kTooManyMissing,   // more shards missing than there are parity shards: the code cannot rebuild
};

// Computes the m parity shards of k data shards: data holds k pointers, parity m pointers.
// Refuses (writing nothing) with kBadShape, kWrongShardCount, kNoBuffer or kOverlap (a parity
// shard that overlaps a data shard or another parity shard).
ErasureStatus encode_parity(ErasureShape shape, std::span<const unsigned char* const> shards_of_data,
                            std::span<unsigned char* const> shards_of_parity, std::size_t shard_size);

// Rebuilds the shards that missing names from the others: shards holds k + m pointers, the k
// data shards then the m parity shards; missing holds the indexes (into shards, in any order)
// of those lost, whose bytes are written and whose old bytes are never read. Every other shard
// must hold the bytes that encode_parity() gave it or the data: the code finds no damage, it
// only fills erasures, so a changed shard that is not named missing makes the rebuilt ones wrong.
// Refuses (writing nothing) with kBadShape, kWrongShardCount, kBadMissing, kTooManyMissing
// (more than m missing), kNoBuffer or kOverlap (a missing shard that overlaps another shard), in
// that order of checking. Nothing missing is kDone with nothing written.
ErasureStatus rebuild_shards(ErasureShape shape, std::span<unsigned char* const> shards,
                             std::span<const std::size_t> missing, std::size_t shard_size);

// The coefficient of data shard j in parity shard i of a valid shape (i < m, j < k): the
// matrix above, for tests and for a later reader that checks one code word by hand.
unsigned char parity_coefficient(ErasureShape shape, std::size_t parity, std::size_t data);

}  // namespace vimbro::detail
