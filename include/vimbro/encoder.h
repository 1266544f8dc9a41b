// Streaming encoder: bytes in chunks of any size, encoded text into the caller's buffers.
//
//   vimbro::Encoder encoder("photo.jpg");
//   for each chunk:  out.resize(encoder.encode_size(chunk.size()));
//                    out.resize(encoder.encode(chunk.data(), chunk.size(), out.data()));
//   at the end:      out.resize(encoder.finish_size());
//                    out.resize(encoder.finish(out.data()));
//
// The text written over all calls is the same for every way of cutting the input into chunks.
// The encoder never allocates after its construction and does no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "api.h"
#include "format.h"

namespace vimbro {

class VIMBRO_API Encoder {
 public:
  // name goes into the header line byte for byte (see is_header_name for what keeps it one line).
  explicit Encoder(std::string_view name);

  // The number of bytes that encode() writes for size more input bytes: the header line and the
  // begin line on the first call, then every body line that the bytes complete. A size too large
  // for any buffer gives SIZE_MAX.
  std::size_t encode_size(std::size_t size) const;
  // Encodes size bytes at bytes into out, which holds encode_size(size) bytes; returns the number
  // written. Bytes of an unfinished body line are kept (at most 50) until more arrive.
  std::size_t encode(const void* bytes, std::size_t size, char* out);

  // The number of bytes that finish() writes: at most 80 plus the header lines if not yet written.
  std::size_t finish_size() const;
  // Writes what is left: the last body line with its tail group, CR LF and the end marker, with no
  // line end after it. Returns the number of bytes written. Later calls write nothing.
  std::size_t finish(char* out);

  // Every input byte taken so far.
  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  std::size_t header_size() const { return header_written_ ? 0 : header_.size(); }
  std::size_t write_header(char* out);

  std::string header_;  // "+++ZQFile: " name CR LF "+++ZQBegin+++" CR LF
  bool header_written_ = false;
  bool finished_ = false;
  unsigned char pending_[kLineBytes] = {};  // the start of the current body line
  std::size_t pending_size_ = 0;            // 0..50
  std::uint64_t bytes_in_ = 0;
};

// The whole encoded text file of bytes under name.
VIMBRO_API std::string encode(std::string_view name, std::string_view bytes);

}  // namespace vimbro
