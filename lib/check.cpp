// XXH3 from the one header of xxHash, compiled here for the processor every build targets; the
// kernel sets that have wider vectors add bytes with their own copy of its loop (kernels/xxh3_*.cpp).
#include "check.h"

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

}  // namespace vimbro::detail
