// The code of a file's parts (format.h): where each part stands in its group, which parts hold a
// stripe's parity, and where a stripe's parity lines lie among the parts' parity lines.
//
// Contract: plain functions of a PartCode whose parity is not 0; they never fail. Stripes, parts
// and indexes past the code are the caller's to avoid (the functions do not check them).
#pragma once

#include <cstdint>
#include <vector>

#include "vimbro/format.h"

namespace vimbro::detail {

// Part i (from 1): its group, its index in the group and the group's number of parts.
struct PartSeat {
  std::uint64_t group = 0;
  std::uint64_t index = 0;
  std::uint64_t group_size = 0;
};
PartSeat part_seat(const PartCode& code, std::uint64_t part) noexcept;
// The part (from 1) at index t of group g.
constexpr std::uint64_t part_at(const PartCode& code, std::uint64_t group, std::uint64_t index) noexcept {
  return index * code.groups + group + 1;
}

// The stripe of position p of the part at index t, and the position of that part in stripe j.
constexpr std::uint64_t stripe_of(const PartCode& code, std::uint64_t index,
                                  std::uint64_t position) noexcept {
  return (position + index * code.parity) % code.stripes;
}
constexpr std::uint64_t position_in(const PartCode& code, std::uint64_t index,
                                    std::uint64_t stripe) noexcept {
  return (stripe + code.stripes - index * code.parity % code.stripes) % code.stripes;
}

// The indexes of the parts that hold stripe j's parity in a group of n parts, ascending.
void stripe_parity(const PartCode& code, std::uint64_t n, std::uint64_t stripe,
                   std::vector<std::uint64_t>& out);

// The stripes where the parity shards of a group of n parts change, and where the stripes wrap:
// from one to the next, every stripe has the same parity parts, and each of its parity lines
// follows the one of the stripe before it among the parts' parity lines.
std::vector<std::uint64_t> stripe_changes(const PartCode& code, std::uint64_t n);
// The first change after stripe j (at most the stripes' count).
std::uint64_t next_change(const std::vector<std::uint64_t>& changes, std::uint64_t stripe) noexcept;

// The parity line, among all the parts' (part I's are (I - 1) * c to I * c - 1), that is
// parity shard z of stripe j of group g.
std::uint64_t parity_line(const PartCode& code, std::uint64_t group, std::uint64_t stripe,
                          std::uint64_t z) noexcept;

}  // namespace vimbro::detail
