// A keyed digest of a byte string, for telling a copy of a section without its envelope: two
// different byte strings of up to a GiB share it with a chance below 2^-70, whoever wrote them,
// as long as the key is drawn at random after the text was written.
//
// Contract: plain value; no allocation; add() after value() is the caller's to avoid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vimbro::detail {

// Two independent polynomials over the prime 2^61 - 1 in each of four lanes, fed 7 bytes at a
// time (values below the prime, so that no two byte strings are the same input to them) and the
// length last.
class Digest {
 public:
  explicit Digest(const std::array<std::uint64_t, 8>& keys) noexcept;
  void add(const void* data, std::size_t size) noexcept;
  // The digest of all bytes added.
  std::array<std::uint64_t, 8> value() noexcept;

 private:
  void block(const unsigned char* bytes) noexcept;

  std::array<std::uint64_t, 8> keys_;
  std::array<std::uint64_t, 8> sums_{};
  std::array<unsigned char, 28> partial_{};
  std::size_t partial_size_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace vimbro::detail
