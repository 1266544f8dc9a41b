// The choice of how a destination is opened, and the output's buffer and destination together.
#include "output.h"

#include <cerrno>

#include "platform/files.h"

namespace tools {

Opening open_destination(Output& output, const std::string& destination, bool allow_stream, bool replace) {
  using Outcome = Opening::Outcome;
  if (allow_stream && platform::is_stream(destination)) {
    const int error = output.stream_to(destination);
    return {error == 0 ? Outcome::kOpened : Outcome::kStreamFailed, error};
  }
  output.abandon();
  if (platform::is_folder(destination)) return {Outcome::kFolder, 0};
  if (!replace && platform::exists(destination)) return {Outcome::kExists, 0};
  const int error = output.create(destination, replace);
  return {error == 0 ? Outcome::kOpened : Outcome::kCreateFailed, error};
}

void Output::opened(platform::Destination* destination) {
  open_ = destination;
  units_.start(destination);
}

int Output::stream_to(const std::string& destination) {
  abandon();
  const int error = stream_.open(destination);
  if (error == 0) opened(&stream_);
  return error;
}

int Output::create(const std::string& destination, bool replace) {
  abandon();
  int error = unnamed_.create(destination, replace);
  if (error == 0) {
    opened(&unnamed_);
    return 0;
  }
  // No unnamed files here (Windows, or a file system without them): a temporary name serves.
  if (error != EOPNOTSUPP) return error;
  error = temporary_.create(destination, replace);
  if (error == 0) opened(&temporary_);
  return error;
}

int Output::commit() {
  if (open_ == nullptr) return EBADF;
  if (const int error = units_.flush(); error != 0) {
    abandon();
    return error;
  }
  const int error = open_->commit();
  opened(nullptr);
  return error;
}

void Output::abandon() {
  // What is still buffered is dropped: it belongs to output that is not wanted.
  units_.drop();
  if (open_ != nullptr) open_->abandon();
  opened(nullptr);
}

}  // namespace tools
