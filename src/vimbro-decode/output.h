// Where decoded bytes go: a new file that replaces its destination only when complete, or
// standard output, streamed.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace decode_tool {

class Output {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  Output() : buffer_(new char[kBufferSize]) {}
  ~Output() { abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Starts a file that becomes destination at commit(): the bytes go to a new temporary file
  // beside it, created exclusively and not through a link. Returns 0 or an errno.
  int start(const std::string& destination, bool replace);
  // Streams to standard output ("-") or to an existing device or pipe, which has no file to
  // replace. What is written there stays written. Returns 0 or an errno.
  int start_stream(const std::string& destination);
  int write(std::string_view bytes) {
    if (buffered_ + bytes.size() <= kBufferSize && error_ == 0) {
      std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
      buffered_ += bytes.size();
      return 0;
    }
    return write_through(bytes);
  }
  // Flushes, closes and renames the file into place (without replace, never over a file that
  // appeared meanwhile). Returns 0 or an errno; the temporary file is gone either way.
  int commit();
  // Removes the temporary file; the destination stays as it was.
  void abandon();

  bool streaming() const { return fd_ >= 0 && streaming_; }

 private:
  int flush();
  int write_through(std::string_view bytes);

  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
  std::string destination_;
  std::string temporary_;
  int fd_ = -1;
  bool streaming_ = false;
  bool replace_ = false;
  int error_ = 0;  // the first write error, reported at commit
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file being written before they end the
// program as they would have.
void remove_temporary_on_signals();

}  // namespace decode_tool
