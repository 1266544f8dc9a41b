// Reads input in large blocks from a file, a pipe, a terminal, a device or standard input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class BlockReader {
 public:
  // Large enough that a read costs little per line, small enough to stay in the cache.
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  explicit BlockReader(std::size_t block_size = kBlockSize) : block_(block_size) {}
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // "-" is standard input. Returns 0 or the errno of the failed open (EISDIR for a folder; EBADF
  // for standard input when it was closed at the start).
  int open(const std::string& name);
  // The next block, as much as one read gives; empty at the end of the input. On a read error,
  // empty with error() set.
  std::string_view next();
  int error() const { return error_; }

 private:
  std::vector<char> block_;
  std::intptr_t fd_ = -1;  // a file descriptor, or on Windows a HANDLE
  bool owned_ = false;
  int error_ = 0;
};

}  // namespace tools
