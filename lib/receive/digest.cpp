// The keyed digest: Horner's rule in each lane, modulo 2^61 - 1.
#include "receive/digest.h"

#include <algorithm>

namespace vimbro::detail {

namespace {

constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

// a * b modulo 2^61 - 1, for a and b below it, from 32-bit halves: no wider type is needed.
std::uint64_t multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t a_low = a & 0xffffffffU;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t b_low = b & 0xffffffffU;
  // a * b = high·2^64 + middle·2^32 + low, and 2^61 = 1 modulo the prime.
  const std::uint64_t high = a_high * b_high;                    // below 2^58
  const std::uint64_t middle = a_high * b_low + a_low * b_high;  // below 2^62
  const std::uint64_t low = a_low * b_low;
  std::uint64_t sum = (high << 3) + (middle >> 29) + ((middle & ((std::uint64_t{1} << 29) - 1)) << 32) +
                      (low >> 61) + (low & kPrime);
  sum = (sum & kPrime) + (sum >> 61);
  return sum >= kPrime ? sum - kPrime : sum;
}

std::uint64_t reduce(std::uint64_t value) noexcept {
  value = (value & kPrime) + (value >> 61);
  return value >= kPrime ? value - kPrime : value;
}

}  // namespace

Digest::Digest(const std::array<std::uint64_t, 8>& keys) noexcept {
  for (std::size_t lane = 0; lane < keys.size(); ++lane) keys_[lane] = reduce(keys[lane]);
}

void Digest::block(const unsigned char* bytes) noexcept {
  for (std::size_t lane = 0; lane < 4; ++lane) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 7; ++i) word = word << 8 | bytes[lane * 7 + i];
    // Horner's rule: each sum is a polynomial in its key whose coefficients are the words.
    sums_[lane] = reduce(multiply(sums_[lane], keys_[lane]) + word);
    sums_[lane + 4] = reduce(multiply(sums_[lane + 4], keys_[lane + 4]) + word);
  }
}

void Digest::add(const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  if (partial_size_ > 0) {
    const std::size_t taken = std::min(size, partial_.size() - partial_size_);
    std::copy(bytes, bytes + taken, partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_));
    partial_size_ += taken;
    bytes += taken;
    size -= taken;
    if (partial_size_ < partial_.size()) return;
    block(partial_.data());
    partial_size_ = 0;
  }
  for (; size >= partial_.size(); bytes += partial_.size(), size -= partial_.size()) block(bytes);
  std::copy(bytes, bytes + size, partial_.begin());
  partial_size_ = size;
}

std::array<std::uint64_t, 8> Digest::value() noexcept {
  // The last bytes in a block of their own, zeros after them; the length tells them apart from
  // those zeros.
  std::fill(partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_), partial_.end(), 0);
  block(partial_.data());
  std::array<std::uint64_t, 8> sums = sums_;
  for (std::size_t lane = 0; lane < 8; ++lane)
    sums[lane] = reduce(multiply(sums[lane], keys_[lane]) + (length_ & ((std::uint64_t{1} << 56) - 1)));
  return sums;
}

}  // namespace vimbro::detail
