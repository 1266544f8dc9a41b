// The repair data's lines of bytes (format.h): the checks of slices, the check lines that carry
// them, and where each stripe's lines stand among the data and parity lines.
//
// Contract: plain functions of the layout and of bytes; they never fail or allocate. Indexes past
// the layout are the caller's to avoid (the functions do not check them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vimbro/format.h"

namespace vimbro::detail {

// The check of a slice's bytes.
std::uint32_t slice_check(const unsigned char* bytes, std::size_t size) noexcept;

// A check line: its index among the check lines, and its checks (zero past the last).
struct CheckLine {
  std::uint64_t index = 0;
  std::array<std::uint32_t, kRepairChecksPerLine> checks{};
};
void write_check_line(const CheckLine& line, unsigned char* out) noexcept;  // kLineBytes at out
// The check line in 51 bytes, when its own check holds.
std::optional<CheckLine> read_check_line(const unsigned char* bytes) noexcept;

// The number of parity lines of a stripe, and the index of its parity row's line among all.
constexpr std::uint64_t parity_lines_of(const RepairLayout& layout, std::uint64_t stripe) noexcept {
  if (layout.parity_rows == 0) return 0;
  return stripe < layout.full_stripes ? layout.parity_rows : layout.parity_rows - 1;
}
constexpr std::uint64_t parity_line_index(const RepairLayout& layout, std::uint64_t stripe,
                                          std::uint64_t parity_row) noexcept {
  return parity_row * layout.stripes + stripe;
}
// The bytes of data line i of a body of size bytes (51, but for the last).
constexpr std::size_t data_line_bytes(std::uint64_t size, std::uint64_t line) noexcept {
  const std::uint64_t from = line * kLineBytes;
  return from >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kLineBytes, size - from));
}

}  // namespace vimbro::detail
