// The unit buffer: bytes gather until a whole unit can go out.
#include "unit_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {

void UnitBuffer::start(platform::Destination* destination) {
  destination_ = destination;
  buffered_ = 0;
  error_ = destination == nullptr ? EBADF : 0;
}

int UnitBuffer::advance(std::size_t placed) {
  buffered_ += placed;
  if (error_ != 0) {
    buffered_ = 0;
    return error_;
  }
  if (buffered_ < kUnit) return 0;
  const std::size_t whole = buffered_ / kUnit * kUnit;
  error_ = destination_->write(buffer_.get(), whole);
  // The rest is at most kSlack bytes, and mostly a few.
  std::memmove(buffer_.get(), buffer_.get() + whole, buffered_ - whole);
  buffered_ = error_ == 0 ? buffered_ - whole : 0;
  return error_;
}

int UnitBuffer::write(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    const std::size_t placed = std::min(bytes.size(), to_unit());
    std::memcpy(space(), bytes.data(), placed);
    advance(placed);
    bytes.remove_prefix(placed);
  }
  return error_;
}

int UnitBuffer::flush() {
  if (error_ == 0 && buffered_ > 0) error_ = destination_->write(buffer_.get(), buffered_);
  buffered_ = 0;
  return error_;
}

}  // namespace tools
