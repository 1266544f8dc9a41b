// Where a tool's output goes: a new file that takes its name only when complete, or a stream
// (standard output, a device, a pipe) written as it goes.
//
// A file is created unnamed in its destination's folder where the system allows it, so that no
// stray file can be left, even by a crash; elsewhere under a temporary name beside it, which the
// signals that end a program remove. Writes are buffered and checked; so is the close.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tools {

// Whether destination is standard output ("-") or an existing device or pipe: something to
// write in place, which has no file to replace.
bool is_stream(const std::string& destination);

// Whether something, a symbolic link included, has the name destination.
bool exists(const std::string& destination);

class Output {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  Output() : buffer_(new char[kBufferSize]) {}
  ~Output() { abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Starts a file that becomes destination at commit(). Returns 0 or an errno.
  int start(const std::string& destination, bool replace);
  // Streams to standard output ("-") or to an existing device or pipe. What is written there
  // stays written. Returns 0 or an errno.
  int start_stream(const std::string& destination);

  // Buffered; returns 0 or the first write error.
  int write(std::string_view bytes) {
    if (buffered_ + bytes.size() <= kBufferSize && error_ == 0) {
      std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
      buffered_ += bytes.size();
      return 0;
    }
    return write_through(bytes);
  }
  // Writes what is buffered now; returns 0 or the first write error.
  int flush();

  // Flushes and closes; a file is then given its name (without replace, never over a file that
  // appeared meanwhile). Returns 0 or an errno; no temporary file is left either way.
  int commit();
  // Drops the file; the destination stays as it was. A stream keeps what reached it.
  void abandon();

  bool streaming() const { return fd_ >= 0 && streaming_; }

 private:
  int write_through(std::string_view bytes);
  int start_named(const std::string& folder);
  int give_name();

  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
  std::string destination_;
  std::string temporary_;  // the named temporary file; empty for an unnamed one
  int fd_ = -1;
  bool streaming_ = false;
  bool replace_ = false;
  int error_ = 0;  // the first write error
};

// Makes SIGINT, SIGTERM and SIGHUP remove a named temporary file being written before they end
// the program as they would have.
void remove_temporary_on_signals();

}  // namespace tools
