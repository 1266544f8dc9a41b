// Where a tool's output goes: a new file that takes its name only when complete, or a stream
// (standard output, a device, a pipe) written as it goes; and the unit buffer in front of it.
//
// A file is created unnamed in its destination's folder where the system allows it, so that no
// stray file can be left, even by a crash; elsewhere under a temporary name beside it, which the
// signals that end a program remove. The destinations themselves are the platform layer's
// (platform/destinations.h); the choice among them is made here.
#pragma once

#include <string>

#include "platform/destinations.h"
#include "unit_buffer.h"

namespace tools {

class Output;

// How opening a destination went: opened, or why not. error is the errno of the open or creation
// that failed, 0 for a refusal of the tool's own.
struct Opening {
  enum class Outcome {
    kOpened,
    kStreamFailed,  // the stream could not be opened
    kFolder,        // a folder is never replaced
    kExists,        // something has the name, and replacing was not asked for
    kCreateFailed,  // no new file could be made beside the destination
  };
  Outcome outcome = Outcome::kOpened;
  int error = 0;

  bool opened() const { return outcome == Outcome::kOpened; }
};

// Opens destination for output: in place when streams are allowed and it is one, else as a new
// file that replaces an existing one only with replace (never a folder). What was open before is
// abandoned. The wording of a failure is the tools' (describe_opening() in messages.h).
Opening open_destination(Output& output, const std::string& destination, bool allow_stream, bool replace);

class Output {
 public:
  Output() = default;
  ~Output() { abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Streams to standard output ("-") or to an existing device or pipe. What is written there
  // stays written. Returns 0 or an errno (EBADF for standard output closed at the start).
  int stream_to(const std::string& destination);
  // Starts a new file that becomes destination at commit(): unnamed where the system allows it,
  // else under a temporary name. Returns 0 or an errno.
  int create(const std::string& destination, bool replace);

  // The buffer in front of the destination: every byte of the output goes in through it. With
  // nothing open, it refuses every write (EBADF).
  UnitBuffer& units() { return units_; }

  // Flushes and commits the destination (platform::Destination::commit()). Returns 0 or an errno;
  // no temporary file is left either way, and nothing is open afterwards.
  int commit();
  // Drops the file and what is buffered; the destination stays as it was. A stream keeps what
  // reached it.
  void abandon();

  bool streaming() const { return open_ == &stream_; }

 private:
  // Makes destination the open one, and the buffer write to it.
  void opened(platform::Destination* destination);

  UnitBuffer units_;
  platform::Stream stream_;
  platform::UnnamedFile unnamed_;
  platform::TemporaryFile temporary_;
  platform::Destination* open_ = nullptr;  // one of the three, or nothing
};

}  // namespace tools
