// A file sent in parts (format.h): the plan of its parts, for a channel that carries texts of a
// limited size, made in a first pass over the file.
//
// Every part is one text, complete on its own: the section of its piece of the file and, with
// parity, a second section of the file's parity lines. Each part's prelude names the whole file's
// size and XXH3-128, so the plan takes every byte of the file before it hands out a part:
//
//   std::optional<vimbro::PartsPlan> plan = vimbro::PartsPlan::create("photo.jpg", size, 4000, 10);
//   for each block of the file: plan->add(block.data(), block.size());
//   if (!plan->close()) ... the file changed size;
//   for (std::uint64_t i = 1; i <= plan->parts(); ++i) {
//     Encoder::create(plan->piece_name(i), plan->piece_options(i)) on the file's bytes from
//         plan->piece_offset(i), plan->piece_size(i) of them;
//     if (plan->has_parity(i))
//       Encoder::create(plan->parity_name(i), plan->parity_options(i)) on plan->parity_bytes(i);
//   }
//
// Contract. create() refuses (nothing) a name that is_header_name() refuses, a percent above
// kMaxRepairPercent and a part size below least_part_size(), and a file too large to number its
// parts' parity lines. The plan does no I/O; with parity it holds the file's parity lines in
// memory (percent per cent of the file's size) from its making, and nothing else that grows.
// add() takes the file's bytes in order, file_size of them at most (more is not taken and makes
// close() fail); the calls for part i take i from 1 to parts(), and those after close() are
// valid only after a close() that returned true (before it their offsets and sizes are, their
// options' check values and parity are not). Every part's text, envelope and parity included,
// is at most the part size given: text_size() says exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api.h"
#include "format.h"

namespace vimbro {

class VIMBRO_API PartsPlan {
 public:
  static std::optional<PartsPlan> create(std::string_view name, std::uint64_t file_size,
                                         std::uint64_t part_size, unsigned percent);
  // The least part size that create() takes for a file of file_size bytes under a name of
  // name_length bytes: a part of one body line (or of the whole file, when it is shorter).
  static std::uint64_t least_part_size(std::size_t name_length, std::uint64_t file_size,
                                       unsigned percent) noexcept;

  PartsPlan(PartsPlan&& other) noexcept;
  PartsPlan& operator=(PartsPlan&& other) noexcept;
  ~PartsPlan();

  std::uint64_t parts() const noexcept;
  // The bytes of every piece but the last: a whole number of body lines.
  std::uint64_t piece_bytes() const noexcept;

  // The first pass: the file's bytes in order.
  void add(const void* bytes, std::size_t size) noexcept;
  // After the last byte: false when the bytes added were not file_size.
  [[nodiscard]] bool close() noexcept;

  // Part i, from 1 to parts().
  std::string piece_name(std::uint64_t i) const;
  std::uint64_t piece_offset(std::uint64_t i) const noexcept;
  std::uint64_t piece_size(std::uint64_t i) const noexcept;
  EncodeOptions piece_options(std::uint64_t i) const noexcept;
  // Whether part i carries parity lines: with parity, every part of a file in two parts or more
  // carries the same number of them.
  bool has_parity(std::uint64_t i) const noexcept;
  std::string parity_name(std::uint64_t i) const;
  EncodeOptions parity_options(std::uint64_t i) const noexcept;
  std::string_view parity_bytes(std::uint64_t i) const noexcept;
  // The bytes of part i's whole text.
  std::uint64_t text_size(std::uint64_t i) const noexcept;

  // The second pass, as the parts' texts are written: the bytes of each piece again, in order,
  // then reread_matches() for it, which says whether they were those of the first pass (a file
  // that changed under the plan gives other pieces than its parts announce) and starts the next.
  void reread(const void* bytes, std::size_t size) noexcept;
  [[nodiscard]] bool reread_matches(std::uint64_t i) noexcept;

 private:
  class State;
  explicit PartsPlan(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vimbro
