// The repair data of one section, made as its bytes go by and written after its trailer
// (format.h): the parity of every stripe, summed row by row of the body's lines, and the checks
// of the slices.
//
// Contract: made for a layout and a name; add() takes the body's bytes in order, at most the
// layout's size in all (more is the caller's fault and is not taken); close() once, after the
// last byte; then next_line() hands out the text line by line. Allocates at its making only: the
// parity (the layout's parity lines of 51 bytes), a row of the stripes and the checks; or, made
// with a store, a bounded working set (stored_repair.h), the parity and checks going to the
// store. With a store, add(), close() and next_line() fail (false, or 0 with failed() true) when
// a store call failed, and do nothing more until reset().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encode/stored_repair.h"
#include "format/envelope.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"

namespace vimbro::detail {

class RepairWriter {
 public:
  // The longest line next_line() writes.
  static constexpr std::size_t kMaxLine = kMaxEnvelopeLine;

  RepairWriter(std::uint64_t size, std::string_view name, unsigned percent);
  RepairWriter(std::uint64_t size, std::string_view name, unsigned percent, const EncodeStore& store,
               StoreLimits limits = StoreLimits{});
  // A copy of one with a store has none (failed() is true, and stays so through reset()).
  RepairWriter(const RepairWriter& other);
  RepairWriter& operator=(const RepairWriter&) = delete;

  // As just made, without allocating.
  void reset() noexcept;
  bool add(const unsigned char* bytes, std::size_t size) noexcept;
  // The body's bytes are all in: values gives the trailer's facts (its size is the layout's).
  bool close(const RepairValues& values) noexcept;
  // The next line of the repair data with its CR LF into out (room for kMaxLine); 0 once all is
  // out, or when the store failed.
  std::size_t next_line(char* out) noexcept;
  // Whether a store call failed (or this is a copy of a writer with a store).
  bool failed() const noexcept { return failed_; }
  // The bytes of text that next_line() still hands out.
  std::uint64_t remaining() const noexcept;
  // The whole text's size, for a body of size bytes and a name of name_length bytes.
  static std::uint64_t text_size(std::uint64_t size, std::uint64_t name_length, unsigned percent) noexcept;

  const RepairLayout& layout() const noexcept { return layout_; }

 private:
  void end_row() noexcept;
  bool end_slice() noexcept;

  RepairLayout layout_;
  std::string name_;
  RepairValues values_;
  // Without a store: the parity, a row, the checks; with one, stored_ holds what it works on.
  std::unique_ptr<StoredRepair> stored_;
  bool stored_copy_ = false;  // a copy of a writer with a store
  bool failed_ = false;
  std::vector<unsigned char> parity_;  // parity line q at q * 51
  std::vector<unsigned char> row_;     // the row being filled: a line of every stripe
  std::size_t row_fill_ = 0;
  std::uint64_t row_index_ = 0;
  std::vector<std::uint32_t> checks_;  // the data slices', then the parity slices'
  std::vector<unsigned char> slice_;   // the slice being filled
  std::size_t slice_fill_ = 0;
  std::uint64_t slices_done_ = 0;
  // What next_line() has handed out: the opening line, then line_ digit lines, then the closing.
  enum class Out { kOpening, kLines, kClosing, kDone };
  Out out_ = Out::kOpening;
  std::uint64_t line_ = 0;
};

}  // namespace vimbro::detail
