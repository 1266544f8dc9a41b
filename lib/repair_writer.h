// The repair data of one section, made as its bytes go by and written after its trailer
// (format.h): the parity of every stripe, summed row by row of the body's lines, and the checks
// of the slices.
//
// Contract: made for a layout and a name; add() takes the body's bytes in order, at most the
// layout's size in all (more is the caller's fault and is not taken); close() once, after the
// last byte; then next_line() hands out the text line by line. Allocates at its making only: the
// parity (the layout's parity lines of 51 bytes), a row of the stripes and the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "envelope.h"
#include "vimbro/format.h"

namespace vimbro::detail {

class RepairWriter {
 public:
  // The longest line next_line() writes.
  static constexpr std::size_t kMaxLine = kMaxEnvelopeLine;

  RepairWriter(std::uint64_t size, std::string_view name, unsigned percent);

  // As just made, without allocating.
  void reset() noexcept;
  void add(const unsigned char* bytes, std::size_t size) noexcept;
  // The body's bytes are all in: values gives the trailer's facts (its size is the layout's).
  void close(const RepairValues& values) noexcept;
  // The next line of the repair data with its CR LF into out (room for kMaxLine); 0 once all is
  // out.
  std::size_t next_line(char* out) noexcept;
  // The bytes of text that next_line() still hands out.
  std::uint64_t remaining() const noexcept;
  // The whole text's size, for a body of size bytes and a name of name_length bytes.
  static std::uint64_t text_size(std::uint64_t size, std::uint64_t name_length, unsigned percent) noexcept;

  const RepairLayout& layout() const noexcept { return layout_; }
  // The parity lines, line q at q * 51: whole after close().
  const unsigned char* parity() const noexcept { return parity_.data(); }

 private:
  void end_row() noexcept;
  void end_slice() noexcept;

  RepairLayout layout_;
  std::string name_;
  RepairValues values_;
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
