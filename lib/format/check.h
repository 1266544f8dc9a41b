// The check values of the envelope: XXH3-128 of a section's bytes, added in pieces through the
// kernel set's own loop; the short check of an envelope line or a header name; the sum26 pair
// and the hash26 pair.
//
// Contract: the functions take any bytes and never fail; a state is made ready by check_reset()
// before its first check_add().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vimbro::detail {

// Room for the state of XXH3-128 (check.cpp holds it to the hash's own size and alignment), so
// that a state is a plain value that its holder keeps in place.
struct alignas(64) CheckState {
  unsigned char room[576];
};

// The two hashes of "hash26" (format.h) over the groups ended so far, and the group begun.
struct Hash26State {
  std::uint64_t first = 1;
  std::uint64_t second = 1;
  std::uint32_t group = 0;   // the bytes of the group begun, as a number
  unsigned group_bytes = 0;  // 0 to 2
};

void check_reset(CheckState& state) noexcept;
// Adds size bytes at data, with the kernels in use (kernels.h).
void check_add(CheckState& state, const void* data, std::size_t size) noexcept;
// XXH3-128 of every byte added since the reset, in its canonical form (big-endian, high half
// first); the state is left as it is.
std::array<unsigned char, 16> check_digest(const CheckState& state) noexcept;

// The low 32 bits of XXH3-64 of text: the check of an envelope line and of a header name.
std::uint32_t short_check(std::string_view text) noexcept;

// Adds size bytes to the sums of "sum26" (format.h), first and second, which start as 1 and 0
// and stay below kSum26Modulus.
void sum26_add(std::uint64_t& first, std::uint64_t& second, const unsigned char* bytes,
               std::size_t size) noexcept;

// Adds size bytes to the hashes of "hash26" (format.h); a state starts as Hash26State{}.
void hash26_add(Hash26State& state, const unsigned char* bytes, std::size_t size) noexcept;
// A and B of "hash26" over every byte added: the group begun, if any, taken as the last group.
// The state is left as it is.
std::array<std::uint32_t, 2> hash26_values(const Hash26State& state) noexcept;

}  // namespace vimbro::detail
