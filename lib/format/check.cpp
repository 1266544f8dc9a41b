// XXH3 from the one header of xxHash, compiled here for the processor every build targets; the
// kernel sets that have wider vectors add bytes with their own copy of its loop (kernels/xxh3_*.cpp).
#include "format/check.h"

#include <algorithm>

#include "kernels/kernels.h"
#include "vimbro/format.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace vimbro::detail {

static_assert(sizeof(XXH3_state_t) == sizeof(CheckState::room) &&
                  alignof(XXH3_state_t) == alignof(CheckState),
              "the room of a state is xxHash's own");

namespace {

XXH3_state_t* xxh3(CheckState& state) { return reinterpret_cast<XXH3_state_t*>(state.room); }
const XXH3_state_t* xxh3(const CheckState& state) {
  return reinterpret_cast<const XXH3_state_t*>(state.room);
}

}  // namespace

void check_reset(CheckState& state) noexcept { XXH3_128bits_reset(xxh3(state)); }

void check_add(CheckState& state, const void* data, std::size_t size) noexcept {
  if (size > 0) best_kernels().update_check(state.room, data, size);
}

std::array<unsigned char, 16> check_digest(const CheckState& state) noexcept {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(xxh3(state)));
  std::array<unsigned char, 16> digest{};
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), digest.begin());
  return digest;
}

std::uint32_t short_check(std::string_view text) noexcept {
  return static_cast<std::uint32_t>(XXH3_64bits(text.data(), text.size()));
}

void sum26_add(std::uint64_t& first, std::uint64_t& second, const unsigned char* bytes,
               std::size_t size) noexcept {
  // Both sums stay far below 2^64 over a run of this many bytes, so the modulo waits for its end.
  constexpr std::size_t kRun = 4096;
  while (size > 0) {
    const std::size_t run = std::min(size, kRun);
    for (std::size_t i = 0; i < run; ++i) {
      first += bytes[i];
      second += first;
    }
    first %= kSum26Modulus;
    second %= kSum26Modulus;
    bytes += run;
    size -= run;
  }
}

namespace {

// h R + g modulo P: below 2^52 + 2^24 before the modulo, far inside 64 bits.
constexpr std::uint64_t hash26_step(std::uint64_t h, std::uint64_t base, std::uint64_t modulus,
                                    std::uint32_t group) noexcept {
  return (h * base + group) % modulus;
}

}  // namespace

void hash26_add(Hash26State& state, const unsigned char* bytes, std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) {
    state.group = state.group << 8 | bytes[i];
    if (++state.group_bytes < 3) continue;
    state.first = hash26_step(state.first, kHash26FirstBase, kHash26FirstModulus, state.group);
    state.second = hash26_step(state.second, kHash26SecondBase, kHash26SecondModulus, state.group);
    state.group = 0;
    state.group_bytes = 0;
  }
}

std::array<std::uint32_t, 2> hash26_values(const Hash26State& state) noexcept {
  std::uint64_t first = state.first;
  std::uint64_t second = state.second;
  if (state.group_bytes > 0) {
    first = hash26_step(first, kHash26FirstBase, kHash26FirstModulus, state.group);
    second = hash26_step(second, kHash26SecondBase, kHash26SecondModulus, state.group);
  }
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second)};
}

}  // namespace vimbro::detail
