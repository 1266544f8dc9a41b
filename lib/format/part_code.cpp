// The parity windows of a group's parts: part t holds parity at the positions x = L + t * c up
// to L + (t + 1) * c - 1, counted around the stripes, so the windows lie side by side and every
// stripe j is reached by those x that are j, j + T, ... within [L, L + n * c).
#include "format/part_code.h"

#include <algorithm>

namespace vimbro::detail {

namespace {

// The first x of stripe j that a parity window can reach.
std::uint64_t first_reach(const PartCode& code, std::uint64_t stripe) noexcept {
  return stripe >= code.lines ? stripe : stripe + code.stripes;
}

}  // namespace

PartSeat part_seat(const PartCode& code, std::uint64_t part) noexcept {
  const std::uint64_t group = (part - 1) % code.groups;
  return {group, (part - 1) / code.groups, part_group_size(code, group)};
}

void stripe_parity(const PartCode& code, std::uint64_t n, std::uint64_t stripe,
                   std::vector<std::uint64_t>& out) {
  out.clear();
  for (std::uint64_t x = first_reach(code, stripe); x < code.lines + n * code.parity; x += code.stripes)
    out.push_back((x - code.lines) / code.parity);
}

std::vector<std::uint64_t> stripe_changes(const PartCode& code, std::uint64_t n) {
  std::vector<std::uint64_t> changes = {0, code.lines, code.stripes};
  for (std::uint64_t t = 0; t <= n; ++t) changes.push_back((code.lines + t * code.parity) % code.stripes);
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  return changes;
}

std::uint64_t next_change(const std::vector<std::uint64_t>& changes, std::uint64_t stripe) noexcept {
  return *std::upper_bound(changes.begin(), changes.end(), stripe);
}

std::uint64_t parity_line(const PartCode& code, std::uint64_t group, std::uint64_t stripe,
                          std::uint64_t z) noexcept {
  const std::uint64_t within = first_reach(code, stripe) + z * code.stripes - code.lines;
  const std::uint64_t part = part_at(code, group, within / code.parity);
  return (part - 1) * code.parity + within % code.parity;
}

}  // namespace vimbro::detail
