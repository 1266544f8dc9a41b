// A stream read whole into a scratch file, for repair data and parts, whose layout needs the
// size first; then read again in blocks, as a BlockReader reads, as often as asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "block_reader.h"
#include "platform/scratch.h"

namespace encode_tool {

class SpooledInput {
 public:
  // Reads reader to its end into the scratch file: 0, or the errno of the read or the write.
  int take(tools::BlockReader& reader) {
    if (const int error = file_.create(); error != 0) return error;
    for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
      if (const int error = file_.write_at(size_, block.data(), block.size()); error != 0) return error;
      size_ += block.size();
    }
    taken_ = reader.error() == 0;
    return reader.error();
  }
  bool taken() const { return taken_; }
  std::uint64_t size() const { return size_; }
  std::string_view next() {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - at_));
    if (count == 0 || error_ != 0) return {};
    if ((error_ = file_.read_at(at_, block_.data(), count)) != 0) return {};
    at_ += count;
    return {block_.data(), count};
  }
  int error() const { return error_; }
  // Reads it again from its start.
  void rewind() { at_ = 0; }

 private:
  platform::ScratchFile file_;
  std::vector<char> block_ = std::vector<char>(tools::BlockReader::kBlockSize);
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  bool taken_ = false;
  int error_ = 0;
};

}  // namespace encode_tool
