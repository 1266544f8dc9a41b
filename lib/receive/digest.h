// A keyed digest of a byte string, for telling a copy of a section without its envelope: two
// different byte strings of up to a GiB share it with a chance below 2^-90, whoever wrote them,
// as long as the key is drawn at random after the text was written.
//
// Contract: plain value; no allocation; add() after value() is the caller's to avoid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vimbro::detail {

// Three lanes, each a universal hash in two steps, as message authentication codes build them:
// every 256 bytes become a 64-bit value by NH (sums of products of 32-bit words, each added to a
// key word first: two different blocks give one value with a chance of 2^-32 at most), and
// those values, as 32-bit halves, and the length last, are the coefficients of a polynomial
// over the prime 2^61 - 1 in the lane's key. Two strings of a GiB share a lane's value with a
// chance below 2^-31, and all three with one below 2^-93 (the lanes' keys are drawn apart, from
// the 512 bits of key by a mixing generator).
class Digest {
 public:
  static constexpr std::size_t kLanes = 3;
  static constexpr std::size_t kBlockBytes = 256;

  explicit Digest(const std::array<std::uint64_t, 8>& keys) noexcept;
  void add(const void* data, std::size_t size) noexcept;
  // The digest of all bytes added.
  std::array<std::uint64_t, kLanes> value() noexcept;

 private:
  static constexpr std::size_t kWords = kBlockBytes / 4;

  void block(const unsigned char* bytes) noexcept;

  std::array<std::array<std::uint32_t, kWords>, kLanes> block_keys_{};  // NH's
  std::array<std::uint64_t, kLanes> keys_{};                            // the polynomials'
  std::array<std::uint64_t, kLanes> sums_{};
  std::array<unsigned char, kBlockBytes> partial_{};
  std::size_t partial_size_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace vimbro::detail
