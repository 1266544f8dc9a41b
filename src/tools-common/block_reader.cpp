// Block reads: one read of the platform's input per block.
#include "block_reader.h"

namespace tools {

std::string_view BlockReader::next() {
  const platform::Read got = input_.read(block_.data(), block_.size());
  if (got.error != 0) {
    error_ = got.error;
    return {};
  }
  return {block_.data(), got.size};
}

}  // namespace tools
