// Reads input in large blocks from a file, a pipe, a terminal, a device or standard input, one
// system read per block (platform/input.h). Portable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace tools {

class BlockReader {
 public:
  // Large enough that a read costs little per line, small enough to stay in the cache.
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  explicit BlockReader(std::size_t block_size = kBlockSize) : block_(block_size) {}

  // "-" is standard input. Returns 0 or the errno of the failed open (EISDIR for a folder; EBADF
  // for standard input when it was closed at the start).
  int open(const std::string& name) { return input_.open(name); }
  // The next block, as much as one read gives; empty at the end of the input. On a read error,
  // empty with error() set; an input that was not opened gives EBADF.
  std::string_view next();
  int error() const { return error_; }

 private:
  platform::Input input_;
  std::vector<char> block_;
  int error_ = 0;
};

}  // namespace tools
