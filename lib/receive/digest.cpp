// The keyed digest: NH over each block, then Horner's rule in each lane, modulo 2^61 - 1.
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

// One step of Horner's rule: sum · key + coefficient, for a coefficient below 2^56.
std::uint64_t horner(std::uint64_t sum, std::uint64_t key, std::uint64_t coefficient) noexcept {
  return reduce(multiply(sum, key) + coefficient);
}

// SplitMix64: the key words of the lanes, spread from the caller's key.
std::uint64_t mixed(std::uint64_t& state) noexcept {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15U);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9U;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBU;
  return z ^ (z >> 31);
}

}  // namespace

Digest::Digest(const std::array<std::uint64_t, 8>& keys) noexcept {
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    // Each lane's words depend on every bit of the key.
    std::uint64_t state = lane + 1;
    for (const std::uint64_t key : keys) {
      state ^= key;
      state = mixed(state);
    }
    // A key of 0 or 1 would leave the polynomial nothing to tell apart.
    keys_[lane] = 2 + reduce(mixed(state)) % (kPrime - 2);
    for (std::size_t word = 0; word < kWords; word += 2) {
      const std::uint64_t two = mixed(state);
      block_keys_[lane][word] = static_cast<std::uint32_t>(two);
      block_keys_[lane][word + 1] = static_cast<std::uint32_t>(two >> 32);
    }
  }
}

void Digest::block(const unsigned char* bytes) noexcept {
  std::array<std::uint32_t, kWords> words;
  for (std::size_t i = 0; i < kWords; ++i)
    words[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    const std::array<std::uint32_t, kWords>& key = block_keys_[lane];
    std::uint64_t nh = 0;
    for (std::size_t i = 0; i < kWords; i += 2)
      nh += static_cast<std::uint64_t>(static_cast<std::uint32_t>(words[i] + key[i])) *
            static_cast<std::uint32_t>(words[i + 1] + key[i + 1]);
    sums_[lane] = horner(horner(sums_[lane], keys_[lane], nh >> 32), keys_[lane], nh & 0xffffffffU);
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

std::array<std::uint64_t, Digest::kLanes> Digest::value() noexcept {
  // The last bytes in a block of their own, zeros after them; the length tells them apart from
  // those zeros.
  std::fill(partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_), partial_.end(), 0);
  block(partial_.data());
  std::array<std::uint64_t, kLanes> sums = sums_;
  for (std::size_t lane = 0; lane < kLanes; ++lane)
    sums[lane] = horner(sums[lane], keys_[lane], length_ & ((std::uint64_t{1} << 56) - 1));
  return sums;
}

}  // namespace vimbro::detail
