// The output buffer: bytes gather until a whole unit can go out; and the choice of how a
// destination is opened.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output.h"
#include "platform/files.h"

namespace tools {

// Chooses between a stream and a new file, then gathers output and sends it on in whole units.
// Bytes enter through write(), or are placed at space() and reported to advance(). The first write
// error stays in error_ until begin(), and stops further writes.
Opening open_destination(Output& output, const std::string& destination, bool allow_stream, bool replace) {
  using Outcome = Opening::Outcome;
  if (allow_stream && platform::is_stream(destination)) {
    const int error = output.start_stream(destination);
    return {error == 0 ? Outcome::kOpened : Outcome::kStreamFailed, error};
  }
  if (platform::is_folder(destination)) return {Outcome::kFolder, 0};
  if (!replace && platform::exists(destination)) return {Outcome::kExists, 0};
  const int error = output.start(destination, replace);
  return {error == 0 ? Outcome::kOpened : Outcome::kCreateFailed, error};
}

void Output::begin(const std::string& destination, bool streaming, bool replace) {
  // This comes first, as abandon() needs the old file's state to drop it.
  abandon();
  destination_ = destination;
  streaming_ = streaming;
  replace_ = replace;
  error_ = 0;
}

int Output::advance(std::size_t placed) {
  buffered_ += placed;
  // Dropping the bytes keeps space() and to_unit() valid for callers that go on placing.
  if (error_ != 0) {
    buffered_ = 0;
    return error_;
  }
  if (buffered_ < kUnit) return 0;
  // With 130 KiB buffered, 128 KiB go out and 2 KiB move to the front.
  const std::size_t whole = buffered_ / kUnit * kUnit;
  error_ = write_out(buffer_.get(), whole);
  // The rest is at most kSlack bytes, and mostly a few.
  std::memmove(buffer_.get(), buffer_.get() + whole, buffered_ - whole);
  buffered_ = error_ == 0 ? buffered_ - whole : 0;
  return error_;
}

int Output::write(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    // Stopping at the unit's end leaves advance() nothing to move.
    const std::size_t placed = std::min(bytes.size(), to_unit());
    std::memcpy(space(), bytes.data(), placed);
    advance(placed);
    bytes.remove_prefix(placed);
  }
  return error_;
}

int Output::flush() {
  if (error_ == 0 && buffered_ > 0) error_ = write_out(buffer_.get(), buffered_);
  buffered_ = 0;
  return error_;
}

}  // namespace tools
