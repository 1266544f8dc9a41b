// Where a tool's output goes: a new file that takes its name only when complete, or a stream
// (standard output, a device, a pipe) written as it goes.
//
// A file is created unnamed in its destination's folder where the system allows it, so that no
// stray file can be left, even by a crash; elsewhere under a temporary name beside it, which the
// signals that end a program remove. Writes are buffered and checked; so is the close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
// file that replaces an existing one only with replace (never a folder). The wording of a
// failure is the tools' (describe_opening() in messages.h).
Opening open_destination(Output& output, const std::string& destination, bool allow_stream, bool replace);

class Output {
 public:
  // Output goes out in whole units of kUnit bytes, one write each, so that the writes land on
  // page boundaries of a file and have the size that the page cache takes fastest; one
  // placement may pass the end of a unit by up to kSlack bytes.
  static constexpr std::size_t kUnit = std::size_t{128} * 1024;
  static constexpr std::size_t kSlack = std::size_t{64} * 1024;

  Output() : buffer_(new char[kUnit + kSlack]) {}
  ~Output() { abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Starts a file that becomes destination at commit(). Returns 0 or an errno.
  int start(const std::string& destination, bool replace);
  // Streams to standard output ("-") or to an existing device or pipe. What is written there
  // stays written. Returns 0 or an errno (EBADF for standard output closed at the start).
  int start_stream(const std::string& destination);

  // Where the next bytes may be placed directly: room() bytes, of which to_unit() complete the
  // current unit (always at least 1).
  char* space() { return buffer_.get() + buffered_; }
  std::size_t room() const { return kUnit + kSlack - buffered_; }
  std::size_t to_unit() const { return kUnit - buffered_; }
  // placed bytes were put at space(); whole units go out. Returns 0 or the first write error,
  // after which nothing more is written.
  int advance(std::size_t placed);
  // Copies bytes in; returns 0 or the first write error.
  int write(std::string_view bytes);
  // Writes what is buffered now, a whole unit or not; returns 0 or the first write error.
  int flush();

  // Flushes and closes; a file is then given its name (without replace, never over a file that
  // appeared meanwhile). Returns 0 or an errno; no temporary file is left either way.
  int commit();
  // Drops the file and what is buffered; the destination stays as it was. A stream keeps what
  // reached it.
  void abandon();

  bool streaming() const { return fd_ >= 0 && streaming_; }

 private:
  // Drops what was being written and starts anew.
  void begin(const std::string& destination, bool streaming, bool replace);
  // One write of size bytes, retried until all are out; returns 0 or an errno.
  int write_out(const char* data, std::size_t size) const;
  int start_named(const std::string& folder);
  int give_name();

  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;  // below kUnit between calls
  std::string destination_;
  std::string temporary_;  // the named temporary file; empty for an unnamed one
  std::intptr_t fd_ = -1;  // a file descriptor, or on Windows a HANDLE
  bool streaming_ = false;
  bool replace_ = false;
  int error_ = 0;  // the first write error
};

}  // namespace tools
