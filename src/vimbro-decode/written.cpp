// A section's bytes against a file written before in the same run.
#include "written.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace decode_tool {

bool SameBytes::open(const std::string& path) {
  reader_ = std::make_unique<tools::BlockReader>();
  block_ = {};
  differs_ = reader_->open(path) != 0;
  return !differs_;
}

void SameBytes::add(const char* data, std::size_t size) {
  while (size > 0 && !differs_) {
    if (block_.empty()) block_ = reader_->next();
    if (block_.empty()) {
      // The file ends (or cannot be read) before the section does.
      differs_ = true;
      return;
    }
    const std::size_t count = std::min(size, block_.size());
    differs_ = std::memcmp(data, block_.data(), count) != 0;
    block_.remove_prefix(count);
    data += count;
    size -= count;
  }
}

bool SameBytes::same() {
  if (differs_ || !reader_) return false;
  if (block_.empty()) block_ = reader_->next();
  const bool same = block_.empty() && reader_->error() == 0;
  reader_.reset();
  return same;
}

}  // namespace decode_tool
