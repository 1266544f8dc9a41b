// Reads the encoded text in large blocks from a file or standard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace decode_tool {

class BlockReader {
 public:
  // Large enough that a read costs little per line, small enough to stay in the cache.
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  BlockReader() : block_(kBlockSize) {}
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // "-" is standard input. Returns 0 or the errno of the failed open.
  int open(const std::string& name);
  // The next block; empty at the end of the input. On a read error, empty with error() set.
  std::string_view next();
  int error() const { return error_; }

 private:
  std::vector<char> block_;
  int fd_ = -1;
  bool owned_ = false;
  int error_ = 0;
};

}  // namespace decode_tool
