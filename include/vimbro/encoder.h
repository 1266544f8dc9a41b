// Streaming encoder: bytes in chunks of any size, encoded text into buffers of any size.
//
// The text is one section (format.h) in its envelope: a prelude line before the header, and after
// the end marker a line end and the trailer, which gives the size and the XXH3-128 of the bytes,
// so that a decoder refuses a text that lost, gained or changed a line on the way. With
// EncodeOptions::check false the text is the classic one, byte for byte, with nothing after its
// end marker.
//
//   std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("photo.jpg");
//   if (!encoder) ... the name cannot stand in a header line ...
//   char out[4096];
//   for each chunk:
//     for (std::string_view rest = chunk;;) {
//       vimbro::EncodeResult r = encoder->encode(rest, out, sizeof out);
//       ... send r.written bytes of out ...
//       rest.remove_prefix(r.consumed);
//       if (r.status != vimbro::EncodeStatus::kOutputFull) break;
//     }
//   at the end:
//     for (;;) {
//       vimbro::EncodeResult r = encoder->finish(out, sizeof out);
//       ... send r.written bytes of out ...
//       if (r.status != vimbro::EncodeStatus::kOutputFull) break;
//     }
//
// Contract. The caller owns every buffer and says how large it is; the encoder never writes past
// it, never allocates after create() and does no I/O. The text written over all calls is the
// same for every way of cutting the input into chunks and the output into buffers. Every input
// byte is either taken (counted in consumed, and then in the text) or left to the caller (not
// counted): nothing is dropped. Misuse is refused, never absorbed: encode() after finish() and
// every call on a moved-from encoder return kRefused and take and write nothing.
//
// With repair data (EncodeOptions::repair), the encoder made by create(name, options) holds the
// parity of the whole body until its end: about repair per cent of the bytes, allocated by
// create(), with a row of the stripes and the slices' checks (about 0.5 % of the bytes). Made by
// create(name, options, store), it holds a bounded working set instead, whatever the size: a
// batch of the body's lines (at most kStoreBatchBytes, fewer for a smaller body), a window of
// parity lines (at most kStoreWindowBytes) and a window of checks (kStoreCheckBytes), 5,058,560
// bytes at most, and a slice of 16 lines: 4.9 MiB at most in all, allocated by create(). The
// parity and the checks accumulate in the caller's store (EncodeStore): a batch that holds whole
// rows of the stripes is summed into the parity lines once, a batch within a row once for its
// lines, so that about 2 m times the body's bytes go through the store for a body of more than a
// batch per row (m the parity rows: repair per cent of 128 rounded up, 7 at 5 %). Its
// layout is made for EncodeOptions::size bytes, and the encoder keeps to it: encode() takes no
// byte past that size (it returns kRefused, having taken the bytes up to it, counted in
// consumed), and finish() refuses (kRefused, nothing written, encode() still open) while fewer
// were taken.
//
// A store call that fails ends the text: that call returns kStoreFailed, with what it took and
// wrote counted (the text written so far is the start of the text, but it will never be
// complete: drop it), and every later encode() and finish() returns kStoreFailed, taking and
// writing nothing, until reset(). A store failure before the end marker leaves the text
// without it, so that no reader takes the text so far for a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api.h"
#include "format.h"

namespace vimbro {

enum class EncodeStatus {
  kDone,         // encode(): every byte taken; finish(): the end marker written, the text complete
  kOutputFull,   // the buffer is full: call again, with the bytes not consumed, for the rest
  kRefused,      // the encoder is finished or moved from: nothing taken, nothing written
  kStoreFailed,  // a call of the encoder's store failed: the text cannot be completed (see above)
};

// The areas of an encoder's store: the parity lines (line q at q * 51; a parity row of the
// stripes is a run of lines) and the slices' checks (check i at i * 4, its 4 bytes big-endian).
enum class EncodeArea { kParity, kChecks };

// Where an encoder with repair data keeps the parity and the checks while the body goes by. The
// encoder reads back only bytes that it wrote before in the same text (since its making or its
// last reset()), so a store need not know what a read of bytes never written gives; it writes
// each area from offset 0 up, in batches of many lines, and reads it back in batches. Its calls
// must not throw (the encoder's calls are noexcept).
struct EncodeStore {
  void* context = nullptr;
  // Writes size bytes at offset of area; false when that failed.
  bool (*write)(void* context, EncodeArea area, std::uint64_t offset, const unsigned char* bytes,
                std::size_t size) = nullptr;
  // Reads size bytes at offset of area into bytes; false when that failed.
  bool (*read)(void* context, EncodeArea area, std::uint64_t offset, unsigned char* bytes,
               std::size_t size) = nullptr;
};

struct EncodeResult {
  std::size_t consumed = 0;  // input bytes taken
  std::size_t written = 0;   // bytes placed at the start of the buffer
  EncodeStatus status = EncodeStatus::kDone;
};

class VIMBRO_API Encoder {
 public:
  // An encoder of one text under name, which goes into the header line byte for byte, written
  // with options (format.h: by default in its envelope, as section 1 of 1). Nothing when
  // is_header_name(name) is false (a line end in a name would let it forge lines of the text, and
  // an empty name gives the receiver nothing to name the file by) or are_encode_options(options)
  // is. Allocates the header.
  [[nodiscard]] static std::optional<Encoder> create(std::string_view name,
                                                     const EncodeOptions& options = EncodeOptions{});
  // The same, keeping the repair data in store as it is made (see the contract above) instead
  // of in memory; store's calls are made only during encode() and finish(), and only when
  // options.repair is not 0. Nothing also when store.write or store.read is null.
  [[nodiscard]] static std::optional<Encoder> create(std::string_view name, const EncodeOptions& options,
                                                     const EncodeStore& store);

  // A copy of an encoder that keeps its repair data in a store has no store of its own (two
  // encoders writing one store would spoil each other's text): unless the text was complete,
  // encode() and finish() return kStoreFailed on the copy, after reset() too.

  Encoder(const Encoder& other);
  Encoder& operator=(const Encoder& other);
  // The encoder moved from is left empty: it has no name, finished() is true, and every call
  // refuses (reset() included, as there is no name to start a text under).
  Encoder(Encoder&& other) noexcept;
  Encoder& operator=(Encoder&& other) noexcept;
  ~Encoder();

  // Encodes up to size bytes at bytes into out, which holds capacity bytes (any capacity, 0
  // included; out may be null when capacity is 0). The prelude, the header line and the begin
  // line come first.
  // Takes bytes while their text fits; the start of an unfinished body line (at most 50 bytes)
  // is taken and kept until more bytes or finish() complete it. kDone when every byte was taken,
  // kOutputFull when out filled up first (call again with the rest), kRefused after finish().
  [[nodiscard]] EncodeResult encode(const void* bytes, std::size_t size, char* out,
                                    std::size_t capacity) noexcept;
  [[nodiscard]] EncodeResult encode(const std::byte* bytes, std::size_t size, char* out,
                                    std::size_t capacity) noexcept {
    return encode(static_cast<const void*>(bytes), size, out, capacity);
  }
  [[nodiscard]] EncodeResult encode(std::string_view bytes, char* out, std::size_t capacity) noexcept {
    return encode(bytes.data(), bytes.size(), out, capacity);
  }
  // Appends the text of bytes to text: kDone, kRefused (text unchanged), or kStoreFailed (text
  // with what was written). Allocates.
  [[nodiscard]] EncodeStatus encode(std::string_view bytes, std::string& text);

  // Writes what is left into out (capacity bytes): the header if not yet written, the last body
  // line with its tail group, CR LF and the end marker, and then, in the envelope, CR LF and the
  // trailer with its CR LF (in a classic text no line end follows the end marker), then the repair
  // data if the options ask for it. kOutputFull
  // until all of it is out (call again), then kDone; kRefused once the text is complete. From the
  // first call on, encode() refuses.
  [[nodiscard]] EncodeResult finish(char* out, std::size_t capacity) noexcept;
  // Appends what is left to text: kDone, kRefused (text unchanged), or kStoreFailed (text with
  // what was written). Allocates.
  [[nodiscard]] EncodeStatus finish(std::string& text);

  // The number of bytes that encode() writes for size more input bytes given room enough: what
  // is still to write of the header and of a line, then every body line the bytes complete.
  // SIZE_MAX when that is more than any buffer holds; 0 once finish() was called or the store
  // failed.
  std::size_t encode_size(std::size_t size) const noexcept;
  // The number of bytes that finish() still writes (at most kStageSize plus the header if not
  // yet written, and the repair data); 0 once the text is complete or the store failed; SIZE_MAX
  // when that is more than any buffer holds.
  std::size_t finish_size() const noexcept;

  // Whether the text is complete (finish() said kDone), or the encoder is empty (moved from).
  // An encoder whose store failed is neither: its text is never complete.
  bool finished() const noexcept;
  // Every input byte taken so far.
  std::uint64_t bytes_in() const noexcept;
  // The header name; empty for an encoder moved from.
  std::string_view name() const noexcept;
  // The options it writes with (the defaults for an encoder moved from).
  const EncodeOptions& options() const noexcept;
  // Starts a new text under the same name, options and store, as if just created (after a store
  // failure too: the text starts again, and the store is written again from its start). An
  // empty encoder stays empty.
  void reset() noexcept;

  // The most that finish() makes at once: 16 groups, a tail of 3, CR LF and the end marker, then
  // the trailer (its line end before it, 20 digits of size and the sum26 and hash26 fields at the most).
  static constexpr std::size_t kStageSize = 256;
  // The bounds of the working set of an encoder with a store (see the contract above).
  static constexpr std::size_t kStoreBatchBytes = 80 * 1024 * kLineBytes;  // 4,177,920
  static constexpr std::size_t kStoreWindowBytes = 16384 * kLineBytes;     // 835,584
  static constexpr std::size_t kStoreCheckBytes = 4 * 11 * 1024;           // 45,056

 private:
  struct State;  // lib/encode/encoder.cpp
  explicit Encoder(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;  // null once moved from
};

// The whole encoded text of bytes under name, written with options; nothing when
// Encoder::create() refuses them.
VIMBRO_API std::optional<std::string> encode(std::string_view name, std::string_view bytes,
                                             const EncodeOptions& options = EncodeOptions{});

}  // namespace vimbro
