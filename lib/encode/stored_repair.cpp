// The parity summed through the store. Line n of the body is line n mod T of row n div T, and a
// row's lines all have one coefficient in a parity row, so a batch of lines is one multiply-add
// per row it crosses and parity row, over the stripes they fall in. A batch holds many rows of a
// small body (each parity line is then read and written once per batch, not once per row), and
// a part of a row of a large one (once per batch, so about 2 m times the body's bytes go through
// the store in all, m the parity rows). A parity line of stripe s was written by the batch that
// held line s, the first of its stripe, so a batch reads back only the stripes before its first
// line: the others start from zero, and no byte is read that was not written.
#include "encode/stored_repair.h"

#include <algorithm>
#include <cstring>

#include "erasure/erasure.h"
#include "format/repair_data.h"
#include "kernels/kernels.h"

namespace vimbro::detail {

namespace {

// A window reads back whole slices of the parity, and a check window whole check lines.
static_assert(StoreLimits{}.window_lines % kRepairSliceLines == 0 &&
              StoreLimits{}.checks % kRepairChecksPerLine == 0);

void put_check(std::uint32_t check, unsigned char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(check >> (24 - 8 * i));
}

std::uint32_t get_check(const unsigned char* in) {
  return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

}  // namespace

StoredRepair::StoredRepair(const RepairLayout& layout, const EncodeStore& store, StoreLimits limits)
    : layout_(layout), store_(store) {
  const std::uint64_t batch_lines = std::clamp<std::uint64_t>(layout.lines, 1, limits.batch_lines);
  batch_.assign(static_cast<std::size_t>(batch_lines * kLineBytes), 0);
  // At least a slice, for the parity slices' checks.
  const std::uint64_t window_lines = std::max<std::uint64_t>(
      std::min<std::uint64_t>(limits.window_lines, std::max(layout.stripes, layout.parity)),
      layout.slice_lines);
  window_.assign(static_cast<std::size_t>(window_lines * kLineBytes), 0);
  const std::uint64_t checks =
      std::clamp<std::uint64_t>(layout.slices + layout.parity_slices, 1, limits.checks);
  checks_.assign(static_cast<std::size_t>(checks * 4), 0);
}

void StoredRepair::reset() noexcept {
  failed_ = closed_ = false;
  batch_fill_ = 0;
  batch_first_ = window_first_ = window_lines_ = checks_first_ = checks_count_ = 0;
}

bool StoredRepair::write(EncodeArea area, std::uint64_t offset, const unsigned char* bytes,
                         std::size_t size) noexcept {
  failed_ = failed_ || !store_.write(store_.context, area, offset, bytes, size);
  return !failed_;
}

bool StoredRepair::read(EncodeArea area, std::uint64_t offset, unsigned char* bytes,
                        std::size_t size) noexcept {
  failed_ = failed_ || !store_.read(store_.context, area, offset, bytes, size);
  return !failed_;
}

bool StoredRepair::add(const unsigned char* bytes, std::size_t size) noexcept {
  while (size > 0 && !failed_) {
    const std::size_t count = std::min(size, batch_.size() - batch_fill_);
    std::memcpy(batch_.data() + batch_fill_, bytes, count);
    batch_fill_ += count;
    bytes += count;
    size -= count;
    if (batch_fill_ == batch_.size()) flush_batch();
  }
  return !failed_;
}

bool StoredRepair::sum_into_window(std::uint64_t p, std::uint64_t first, std::uint64_t end) noexcept {
  const std::uint64_t stripes = layout_.stripes;
  const std::uint64_t begin = batch_first_;
  const std::uint64_t stop = begin + divide_up(batch_fill_, kLineBytes);
  unsigned char* const window = window_.data();
  // The stripes before the batch's first line hold the rows before it; the others start empty.
  const std::uint64_t known = std::clamp(begin, first, end);
  if (known > first && !read(EncodeArea::kParity, (p * stripes + first) * kLineBytes, window,
                             static_cast<std::size_t>((known - first) * kLineBytes)))
    return false;
  std::memset(window + (known - first) * kLineBytes, 0, static_cast<std::size_t>((end - known) * kLineBytes));
  const ErasureShape shape{static_cast<std::size_t>(layout_.rows),
                           static_cast<std::size_t>(layout_.parity_rows)};
  const Kernels& kernels = best_kernels();
  for (std::uint64_t row = begin / stripes; row * stripes < stop; ++row) {
    const std::uint64_t at = row * stripes;
    const std::uint64_t from = std::max(first, begin > at ? begin - at : 0);
    const std::uint64_t to = std::min(end, stop - at);
    if (from >= to) continue;
    kernels.multiply_add(
        window + (from - first) * kLineBytes, batch_.data() + (at + from - begin) * kLineBytes,
        parity_coefficient(shape, static_cast<std::size_t>(p), static_cast<std::size_t>(row)),
        static_cast<std::size_t>((to - from) * kLineBytes));
  }
  return write(EncodeArea::kParity, (p * stripes + first) * kLineBytes, window,
               static_cast<std::size_t>((end - first) * kLineBytes));
}

bool StoredRepair::flush_batch() noexcept {
  if (batch_fill_ == 0 || failed_) return !failed_;
  const std::uint64_t lines = divide_up(batch_fill_, kLineBytes);
  // The last line of the body is filled up with zero bytes.
  std::memset(batch_.data() + batch_fill_, 0, static_cast<std::size_t>(lines * kLineBytes - batch_fill_));
  // The stripes that the batch's lines fall in: all, or a run from its first line's that may
  // wrap around to stripe 0.
  const std::uint64_t stripes = layout_.stripes;
  std::uint64_t runs[2][2] = {{0, stripes}, {0, 0}};
  if (lines < stripes) {
    const std::uint64_t start = batch_first_ % stripes;
    runs[0][0] = start;
    runs[0][1] = std::min(stripes, start + lines);
    if (start + lines > stripes) runs[1][1] = start + lines - stripes;
  }
  const std::uint64_t width = window_.size() / kLineBytes;
  for (const auto& run : runs) {
    for (std::uint64_t first = run[0]; first < run[1]; first += width) {
      for (std::uint64_t p = 0; p < layout_.parity_rows; ++p) {
        // The last parity row has lines for the first full_stripes stripes only.
        const std::uint64_t row_stripes = p + 1 == layout_.parity_rows ? layout_.full_stripes : stripes;
        const std::uint64_t end = std::min({run[1], first + width, row_stripes});
        if (first < end && !sum_into_window(p, first, end)) return false;
      }
    }
  }
  batch_first_ += lines;
  batch_fill_ = 0;
  return true;
}

bool StoredRepair::flush_checks() noexcept {
  if (checks_count_ == 0 || failed_) return !failed_;
  if (!write(EncodeArea::kChecks, checks_first_ * 4, checks_.data(),
             static_cast<std::size_t>(checks_count_ * 4)))
    return false;
  checks_first_ += checks_count_;
  checks_count_ = 0;
  return true;
}

bool StoredRepair::add_check(std::uint32_t check) noexcept {
  if (failed_) return false;
  put_check(check, checks_.data() + checks_count_ * 4);
  if (++checks_count_ * 4 == checks_.size()) return flush_checks();
  return true;
}

bool StoredRepair::close() noexcept {
  if (!flush_batch()) return false;
  // The parity's slices, a whole number of them a window at a time.
  const std::uint64_t slice_lines = layout_.slice_lines;
  const std::uint64_t width = window_.size() / kLineBytes / slice_lines * slice_lines;
  for (std::uint64_t first = 0; first < layout_.parity; first += width) {
    const std::uint64_t lines = std::min(width, layout_.parity - first);
    if (!read(EncodeArea::kParity, first * kLineBytes, window_.data(),
              static_cast<std::size_t>(lines * kLineBytes)))
      return false;
    for (std::uint64_t at = 0; at < lines; at += slice_lines) {
      const std::uint64_t count = std::min(slice_lines, lines - at);
      if (!add_check(
              slice_check(window_.data() + at * kLineBytes, static_cast<std::size_t>(count * kLineBytes))))
        return false;
    }
  }
  if (!flush_checks()) return false;
  closed_ = true;
  window_first_ = window_lines_ = 0;
  checks_first_ = checks_count_ = 0;
  return true;
}

bool StoredRepair::parity_line(std::uint64_t q, unsigned char* out) noexcept {
  if (failed_ || !closed_ || q >= layout_.parity) return false;
  if (q < window_first_ || q >= window_first_ + window_lines_) {
    window_first_ = q;
    window_lines_ = std::min<std::uint64_t>(window_.size() / kLineBytes, layout_.parity - q);
    if (!read(EncodeArea::kParity, q * kLineBytes, window_.data(),
              static_cast<std::size_t>(window_lines_ * kLineBytes)))
      return false;
  }
  std::memcpy(out, window_.data() + (q - window_first_) * kLineBytes, kLineBytes);
  return true;
}

bool StoredRepair::check(std::uint64_t i, std::uint32_t& out) noexcept {
  const std::uint64_t total = layout_.slices + layout_.parity_slices;
  if (failed_ || !closed_ || i >= total) return false;
  if (i < checks_first_ || i >= checks_first_ + checks_count_) {
    checks_first_ = i;
    checks_count_ = std::min<std::uint64_t>(checks_.size() / 4, total - i);
    if (!read(EncodeArea::kChecks, i * 4, checks_.data(), static_cast<std::size_t>(checks_count_ * 4)))
      return false;
  }
  out = get_check(checks_.data() + (i - checks_first_) * 4);
  return true;
}

}  // namespace vimbro::detail
