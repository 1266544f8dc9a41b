// The repair data made row by row: every line of a row has the same coefficient in a parity row
// (the coefficient depends on the row and the parity row alone), so a row of all the stripes is
// one multiply-add per parity row, over a stretch as long as the row.
#include "encode/repair_writer.h"

#include <algorithm>
#include <cstring>

#include "erasure/erasure.h"
#include "format/repair_data.h"
#include "kernels/kernels.h"

namespace vimbro::detail {

namespace {

// Name, check and parity lines all have this one length, which is why remaining() and text_size()
// can multiply a count of lines instead of walking them.
constexpr std::size_t kLineSize = kLineDigits + kLineEnd.size();

// Measures the opening or closing line on a copy, so the caller's values keep their own end flag.
// text_size() passes values whose checks were not filled in, so the length must not depend on
// them.
std::size_t envelope_line_size(const RepairValues& values, bool end) {
  RepairValues line = values;
  line.end = end;
  return repair_line_size(line);
}

}  // namespace

RepairWriter::RepairWriter(std::uint64_t size, std::string_view name, unsigned percent)
    : layout_(repair_layout(size, name.size(), percent)), name_(name) {
  values_.percent = percent;
  values_.size = size;
  values_.name_bytes = name.size();
  // Zero is needed here, not just tidy: end_row() adds into the parity, so anything left in it
  // would end up in the sums.
  parity_.assign(static_cast<std::size_t>(layout_.parity * kLineBytes), 0);
  row_.assign(static_cast<std::size_t>(layout_.stripes * kLineBytes), 0);
  checks_.assign(static_cast<std::size_t>(layout_.slices + layout_.parity_slices), 0);
  slice_.assign(static_cast<std::size_t>(layout_.slice_lines * kLineBytes), 0);
}

RepairWriter::RepairWriter(std::uint64_t size, std::string_view name, unsigned percent,
                           const EncodeStore& store, StoreLimits limits)
    : layout_(repair_layout(size, name.size(), percent)),
      name_(name),
      stored_(std::make_unique<StoredRepair>(layout_, store, limits)) {
  values_.percent = percent;
  values_.size = size;
  values_.name_bytes = name.size();
  // Of the buffers, only the slice is needed with a store: slices are still checked here, while
  // parity_, row_ and checks_ stay empty. Code that touches those three must therefore run only
  // when stored_ is null.
  slice_.assign(static_cast<std::size_t>(layout_.slice_lines * kLineBytes), 0);
}

// The store's state is not copied, only the fact that there was one. failed_ reads the new
// stored_copy_, so stored_copy_ must stay declared before it. A copy of an in-memory writer
// carries on from the same byte or line, independently of the first.
RepairWriter::RepairWriter(const RepairWriter& other)
    : layout_(other.layout_),
      name_(other.name_),
      values_(other.values_),
      stored_copy_(other.stored_copy_ || other.stored_),
      failed_(other.failed_ || stored_copy_),
      parity_(other.parity_),
      row_(other.row_),
      row_fill_(other.row_fill_),
      row_index_(other.row_index_),
      checks_(other.checks_),
      slice_(other.slice_),
      slice_fill_(other.slice_fill_),
      slices_done_(other.slices_done_),
      out_(other.out_),
      line_(other.line_) {}

// The parity is cleared because it is summed into. Row, slice and checks may keep old bytes: the
// fill counts bound what is read of them, and they are overwritten before use.
void RepairWriter::reset() noexcept {
  std::fill(parity_.begin(), parity_.end(), 0);
  row_fill_ = slice_fill_ = 0;
  row_index_ = slices_done_ = line_ = 0;
  out_ = Out::kOpening;
  if (stored_) stored_->reset();
  failed_ = stored_copy_;
}

void RepairWriter::end_row() noexcept {
  if (row_fill_ == 0) return;
  std::fill(row_.begin() + static_cast<std::ptrdiff_t>(row_fill_), row_.end(), 0);
  const ErasureShape shape{static_cast<std::size_t>(layout_.rows),
                           static_cast<std::size_t>(layout_.parity_rows)};
  const Kernels& kernels = best_kernels();
  for (std::uint64_t p = 0; p < layout_.parity_rows; ++p) {
    // The last parity row has lines for the first full_stripes stripes only; a full width there
    // could run past the end of parity_.
    const std::uint64_t stripes = p + 1 == layout_.parity_rows ? layout_.full_stripes : layout_.stripes;
    kernels.multiply_add(
        parity_.data() + p * layout_.stripes * kLineBytes, row_.data(),
        parity_coefficient(shape, static_cast<std::size_t>(p), static_cast<std::size_t>(row_index_)),
        static_cast<std::size_t>(stripes * kLineBytes));
  }
  row_fill_ = 0;
  ++row_index_;
}

// Unlike a row, a short last slice is not filled up: its check covers just the bytes it got.
// Without a store this cannot fail, so callers there ignore the result.
bool RepairWriter::end_slice() noexcept {
  if (slice_fill_ == 0) return true;
  const std::uint32_t check = slice_check(slice_.data(), slice_fill_);
  slice_fill_ = 0;
  if (stored_) {
    ++slices_done_;
    return stored_->add_check(check);
  }
  checks_[slices_done_++] = check;
  return true;
}

bool RepairWriter::add(const unsigned char* bytes, std::size_t size) noexcept {
  if (failed_) return false;
  if (stored_) {
    // The batch takes the bytes as they come; the slices as below.
    if (!stored_->add(bytes, size)) return !(failed_ = true);
    while (size > 0) {
      const std::size_t count = std::min(size, slice_.size() - slice_fill_);
      std::memcpy(slice_.data() + slice_fill_, bytes, count);
      slice_fill_ += count;
      bytes += count;
      size -= count;
      // The assignment inside the return marks the writer failed and yields false in one step.
      if (slice_fill_ == slice_.size() && !end_slice()) return !(failed_ = true);
    }
    return true;
  }
  while (size > 0) {
    // Row and slice fill at their own pace, so each copy stops at whichever ends first. With a row
    // of 204 bytes and a slice of 510, 600 bytes go in as 204, 204, 102 and 90: the third copy
    // ends the slice with the row half full.
    const std::size_t count = std::min({size, row_.size() - row_fill_, slice_.size() - slice_fill_});
    std::memcpy(row_.data() + row_fill_, bytes, count);
    std::memcpy(slice_.data() + slice_fill_, bytes, count);
    row_fill_ += count;
    slice_fill_ += count;
    bytes += count;
    size -= count;
    if (row_fill_ == row_.size()) end_row();
    if (slice_fill_ == slice_.size()) end_slice();
  }
  return true;
}

bool RepairWriter::close(const RepairValues& values) noexcept {
  if (failed_) return false;
  // Only the two checks are taken over; size, percent and name length stay those the layout was
  // made from.
  values_.xxh128 = values.xxh128;
  values_.name_check = values.name_check;
  if (stored_) {
    // The last data slice's check must reach the store first, since closing it appends the parity
    // slices' checks behind.
    if (!end_slice() || !stored_->close()) return !(failed_ = true);
    return true;
  }
  // The last row has to be summed before the loop below, which checks the finished parity.
  end_row();
  end_slice();
  for (std::uint64_t s = 0; s < layout_.parity_slices; ++s) {
    const std::uint64_t first = s * layout_.slice_lines;
    // The last parity slice may be short: 25 parity lines in slices of 10 give 10, 10 and 5.
    const std::uint64_t lines = std::min<std::uint64_t>(layout_.slice_lines, layout_.parity - first);
    checks_[layout_.slices + s] =
        slice_check(parity_.data() + first * kLineBytes, static_cast<std::size_t>(lines * kLineBytes));
  }
  return true;
}

std::size_t RepairWriter::next_line(char* out) noexcept {
  if (failed_) return 0;
  const std::uint64_t lines = layout_.name_lines + layout_.check_lines + layout_.parity;
  switch (out_) {
    case Out::kOpening: {
      RepairValues opening = values_;
      opening.end = false;
      // With no digit lines the state must skip kLines, which writes a line before it compares the
      // count.
      out_ = lines == 0 ? Out::kClosing : Out::kLines;
      return write_repair_line(opening, out);
    }
    case Out::kLines: {
      unsigned char bytes[kLineBytes] = {};
      if (line_ < layout_.name_lines) {
        const auto from = static_cast<std::size_t>(line_ * kLineBytes);
        // The last name line keeps the zero bytes set above: a name of 60 bytes gives a line of
        // 51, then one of 9 and 42 zeros.
        std::memcpy(bytes, name_.data() + from, std::min(kLineBytes, name_.size() - from));
      } else if (const std::uint64_t c = line_ - layout_.name_lines; c < layout_.check_lines) {
        CheckLine check;
        check.index = c;
        const std::uint64_t checks = layout_.slices + layout_.parity_slices;
        for (std::size_t i = 0; i < kRepairChecksPerLine; ++i) {
          const std::uint64_t at = c * kRepairChecksPerLine + i;
          // The last check line may be part full; its other places keep what CheckLine starts
          // with.
          if (at >= checks) break;
          if (!stored_) {
            check.checks[i] = checks_[at];
          } else if (!stored_->check(at, check.checks[i])) {
            failed_ = true;
            return 0;
          }
        }
        write_check_line(check, bytes);
      } else if (const std::uint64_t q = c - layout_.check_lines; !stored_) {
        std::memcpy(bytes, parity_.data() + q * kLineBytes, kLineBytes);
      } else if (!stored_->parity_line(q, bytes)) {
        failed_ = true;
        return 0;
      }
      best_kernels().encode_lines(bytes, 1, out);
      // line_ counts on through name, check and parity lines, so c and q above are its distance
      // past the earlier groups. The subtractions cannot wrap, as each is reached only once the
      // group before is used up.
      if (++line_ == lines) out_ = Out::kClosing;
      return kLineSize;
    }
    case Out::kClosing: {
      RepairValues closing = values_;
      closing.end = true;
      out_ = Out::kDone;
      return write_repair_line(closing, out);
    }
    case Out::kDone:
      break;
  }
  return 0;
}

// Follows the states of next_line(), so a change to the lines written there must be made here too.
// With 15 digit lines and line_ at 4, it gives 11 lines and the closing one.
std::uint64_t RepairWriter::remaining() const noexcept {
  const std::uint64_t lines = layout_.name_lines + layout_.check_lines + layout_.parity;
  switch (out_) {
    case Out::kOpening:
      return envelope_line_size(values_, false) + lines * kLineSize + envelope_line_size(values_, true);
    case Out::kLines:
      return (lines - line_) * kLineSize + envelope_line_size(values_, true);
    case Out::kClosing:
      return envelope_line_size(values_, true);
    case Out::kDone:
      break;
  }
  return 0;
}

// Needs no writer and no body, just the layout, and equals remaining() of a writer newly made with
// the same sizes and percent.
std::uint64_t RepairWriter::text_size(std::uint64_t size, std::uint64_t name_length,
                                      unsigned percent) noexcept {
  const RepairLayout layout = repair_layout(size, name_length, percent);
  RepairValues values;
  values.percent = percent;
  values.size = size;
  values.name_bytes = name_length;
  return envelope_line_size(values, false) + envelope_line_size(values, true) +
         (layout.name_lines + layout.check_lines + layout.parity) * kLineSize;
}

}  // namespace vimbro::detail
