// The check lines' bytes: index, checks and the line's own check, big-endian.
#include "format/repair_data.h"

#include <string_view>

#include "format/check.h"

namespace vimbro::detail {

namespace {

// Offsets within a check line: the index comes first, then 4 bytes for each check, then the line's
// own check, which covers all bytes before it.
constexpr std::size_t kChecksAt = kRepairIndexBytes;
constexpr std::size_t kOwnCheckAt = kChecksAt + 4 * kRepairChecksPerLine;
static_assert(kOwnCheckAt + 4 == kLineBytes, "a check line fills a line of bytes");

// Shifts of 24, 16, 8 and 0 put the high byte first on any processor: 0x01020304 becomes 01 02 03
// 04.
void put32(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}
std::uint32_t get32(const unsigned char* in) {
  return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

}  // namespace

std::uint32_t slice_check(const unsigned char* bytes, std::size_t size) noexcept {
  return short_check({reinterpret_cast<const char*>(bytes), size});
}

void write_check_line(const CheckLine& line, unsigned char* out) noexcept {
  // Only the low kRepairIndexBytes bytes of the index are kept, so a larger index would read back
  // as a different one.
  for (std::size_t i = 0; i < kRepairIndexBytes; ++i)
    out[i] = static_cast<unsigned char>(line.index >> (8 * (kRepairIndexBytes - 1 - i)));
  for (std::size_t i = 0; i < kRepairChecksPerLine; ++i) put32(out + kChecksAt + 4 * i, line.checks[i]);
  // Comes last, as it is computed over the index and checks just written to out.
  put32(out + kOwnCheckAt, slice_check(out, kOwnCheckAt));
}

std::optional<CheckLine> read_check_line(const unsigned char* bytes) noexcept {
  if (get32(bytes + kOwnCheckAt) != slice_check(bytes, kOwnCheckAt)) return std::nullopt;
  CheckLine line;
  // Builds on the index's initial 0, shifting in one byte at a time.
  for (std::size_t i = 0; i < kRepairIndexBytes; ++i) line.index = line.index << 8 | bytes[i];
  for (std::size_t i = 0; i < kRepairChecksPerLine; ++i) line.checks[i] = get32(bytes + kChecksAt + 4 * i);
  return line;
}

}  // namespace vimbro::detail
