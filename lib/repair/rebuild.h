// The rebuild of one section from its repair data (format.h): what the Repairer (repair.h)
// gathered of its lines, the lines put back in place by the checks of their slices, the lost
// ones rebuilt stripe by stripe, and the file held to its check value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/envelope.h"
#include "format/repair_data.h"
#include "vimbro/repair.h"

namespace vimbro::detail {

// A run of lines (the body's, or the repair data's) as they arrived: line n is in the store's
// area at n * 51, but for the damaged ones (not decoded: their bytes mean nothing) and the short
// ones (a last body line's bytes, fewer than 51).
struct ArrivedLines {
  std::uint64_t count = 0;
  std::vector<std::uint64_t> damaged;                              // ascending
  std::vector<std::pair<std::uint64_t, std::size_t>> short_lines;  // ascending, with their bytes
};

struct Gathered {
  std::size_t first_line = 0;
  std::size_t last_line = 0;
  std::optional<std::string> header_name;
  std::optional<RepairValues> values;  // from either envelope line of the repair data
  bool trailer_holds = false;          // a trailer stood there that agrees with values
  ArrivedLines body;
  ArrivedLines repair;
  // The check lines found among the repair data's lines, and where.
  std::vector<std::pair<std::uint64_t, CheckLine>> check_lines;
  // Damage past any bound of what repair data rebuilds: not all of it was noted.
  bool overflow = false;
};

// The most damaged lines noted of a section, beyond those that its repair data can rebuild.
inline constexpr std::uint64_t kExtraDamageNoted = 4096;

RepairReport rebuild(const Gathered& gathered, const RepairStore& store);

}  // namespace vimbro::detail
