// Output gathered into whole units: bytes are placed in a buffer, and every unit that fills goes
// out to a destination (platform/destinations.h) in one write. Portable: the destination makes
// the system calls.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/destinations.h"

namespace tools {

class UnitBuffer {
 public:
  // Output goes out in whole units of kUnit bytes, one write each, so that the writes land on
  // page boundaries of a file and have the size that the page cache takes fastest; one
  // placement may pass the end of a unit by up to kSlack bytes.
  static constexpr std::size_t kUnit = std::size_t{128} * 1024;
  static constexpr std::size_t kSlack = std::size_t{64} * 1024;

  UnitBuffer() : buffer_(new char[kUnit + kSlack]) {}
  UnitBuffer(const UnitBuffer&) = delete;
  UnitBuffer& operator=(const UnitBuffer&) = delete;

  // From now on the units go to destination (nullptr: nowhere); what was buffered is dropped and
  // the error forgotten. Without a destination every write is refused with EBADF.
  void start(platform::Destination* destination);

  // Where the next bytes may be placed directly: room() bytes, of which to_unit() complete the
  // current unit (always at least 1).
  char* space() { return buffer_.get() + buffered_; }
  std::size_t room() const { return kUnit + kSlack - buffered_; }
  std::size_t to_unit() const { return kUnit - buffered_; }
  // placed bytes (at most room()) were put at space(); whole units go out. Returns 0 or the
  // first write error, after which nothing more is written and what is placed is dropped.
  int advance(std::size_t placed);
  // Copies bytes in; returns 0 or the first write error.
  int write(std::string_view bytes);
  // Writes what is buffered now, a whole unit or not; returns 0 or the first write error.
  int flush();
  // Drops what is buffered, unwritten.
  void drop() { buffered_ = 0; }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;  // below kUnit between calls
  platform::Destination* destination_ = nullptr;
  int error_ = 0;  // the first write error
};

}  // namespace tools
