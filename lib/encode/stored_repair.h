// The repair data of one section kept in the caller's store (vimbro::EncodeStore) while its body
// goes by, so that memory holds a bounded working set whatever the body's size: the body's lines
// gather in a batch, whose part in every parity line goes into the store by read-modify-write, a
// window of parity lines at a time; the slices' checks gather in a window that is appended to the
// store. When the text goes out, both are read back a window at a time.
//
// Contract: the body's bytes come in order, at most the layout's lines; then close() once; then
// parity_line() and check() in any order. Every call that reaches the store returns false when a
// store call failed, and every later one does too, until reset(). It reads only what it wrote
// since its making or the last reset(). Allocates at its making only: the batch (at most
// Encoder::kStoreBatchBytes), the parity window (Encoder::kStoreWindowBytes) and the check window
// (Encoder::kStoreCheckBytes), each smaller when the layout needs less.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vimbro/encoder.h"
#include "vimbro/format.h"

namespace vimbro::detail {

// The most lines of the body in a batch, parity lines in a window and checks in a window: the
// encoder's (vimbro/encoder.h), or a test's smaller ones.
struct StoreLimits {
  std::size_t batch_lines = Encoder::kStoreBatchBytes / kLineBytes;
  std::size_t window_lines = Encoder::kStoreWindowBytes / kLineBytes;
  std::size_t checks = Encoder::kStoreCheckBytes / 4;
};

class StoredRepair {
 public:
  // Limits of at least 1 each.
  StoredRepair(const RepairLayout& layout, const EncodeStore& store, StoreLimits limits = StoreLimits{});

  // As just made, without allocating: the store is written again from its start.
  void reset() noexcept;
  // The body's next bytes.
  bool add(const unsigned char* bytes, std::size_t size) noexcept;
  // The next slice's check: the data slices' in order, then (from close()) the parity slices'.
  bool add_check(std::uint32_t check) noexcept;
  // The body is all in: the last batch goes into the parity, and the checks of the parity's slices
  // follow the data's into the store.
  bool close() noexcept;
  // Parity line q's 51 bytes into out, after close().
  bool parity_line(std::uint64_t q, unsigned char* out) noexcept;
  // Check i (of the data slices', then the parity slices'), after close().
  bool check(std::uint64_t i, std::uint32_t& out) noexcept;

 private:
  bool write(EncodeArea area, std::uint64_t offset, const unsigned char* bytes, std::size_t size) noexcept;
  bool read(EncodeArea area, std::uint64_t offset, unsigned char* bytes, std::size_t size) noexcept;
  // The batch's part in the parity; the batch is then empty.
  bool flush_batch() noexcept;
  // Parity row p's lines of the stripes from first to end (at most a window) plus the batch's part.
  bool sum_into_window(std::uint64_t p, std::uint64_t first, std::uint64_t end) noexcept;
  bool flush_checks() noexcept;

  RepairLayout layout_;
  EncodeStore store_;
  bool failed_ = false;
  std::vector<unsigned char> batch_;   // body lines batch_first_ on
  std::size_t batch_fill_ = 0;         // bytes in it
  std::uint64_t batch_first_ = 0;      // the body line it starts at
  std::vector<unsigned char> window_;  // parity lines window_first_ on
  std::uint64_t window_first_ = 0;
  std::uint64_t window_lines_ = 0;     // lines of it read back, after close()
  std::vector<unsigned char> checks_;  // checks checks_first_ on, 4 bytes each
  std::uint64_t checks_first_ = 0;
  std::uint64_t checks_count_ = 0;  // checks in it
  bool closed_ = false;
};

}  // namespace vimbro::detail
