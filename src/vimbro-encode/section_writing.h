// What vimbro-encode's two ways of writing (one text of every input, or a file's parts) share:
// its exit statuses and messages, the opening and the commit of a destination, the size that
// lays repair data or parts out, and the loop that writes one section's text.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "block_reader.h"
#include "messages.h"
#include "output.h"
#include "platform/signals.h"
#include "shown_names.h"
#include "spooled_input.h"
#include "vimbro/encoder.h"
#include "vimbro/names.h"

namespace encode_tool {

inline constexpr int kEncoded = 0;
inline constexpr int kIncomplete = 1;
inline constexpr int kTrouble = 2;

inline void say(const std::string& message) { tools::say("vimbro-encode", message); }

inline std::string shown(const std::string& name, const char* stream_name) {
  return tools::shown_file(name, stream_name);
}

// Where the text goes, as the messages name it.
struct Destination {
  tools::Output output;
  std::string shown;
};

// Whether a write failed; if so it is told and the output dropped. A reader of the stream that
// went away chose to stop: the program ends as the system's tools end then, without a word.
inline bool failed(Destination& destination, int error) {
  if (error == 0) return false;
  destination.output.abandon();
  if (error == EPIPE) platform::end_as_broken_pipe();
  say(destination.shown + ": " + tools::reason(error));
  return true;
}

// Opens target (a file, or "-" for standard output where allow_stream) for destination, replacing
// a file only where replace; false, told, when it cannot be.
bool open_destination(Destination& destination, const std::string& target, bool allow_stream, bool replace);

// Makes what was written to destination its file (or flushes the stream): kEncoded, or kIncomplete,
// told. A reader of the stream that went away ends the program as the system's tools end then.
int commit(Destination& destination);

// The number of bytes that input (read by reader, shown as shown_input) will give, which lays out
// its repair data or its parts: a regular file's size, or, for a stream, what it holds once read
// whole into spooled (whose reading then takes the reader's place). Nothing, told, after a read
// error. Where it is to be read twice, standard input is spooled even where it is a regular
// file: opening "-" again does not read it from its start.
std::optional<std::uint64_t> layout_size(const std::string& input, const std::string& shown_input,
                                         tools::BlockReader& reader, SpooledInput& spooled, bool read_twice);

// Places what step (an encoder's call with no new input) writes straight into the unit buffer,
// each call filling at most its unit, until the encoder has no more to write. Returns 0 or the
// write error.
template <typename Step>
int drain(tools::UnitBuffer& units, Step step) {
  for (;;) {
    const vimbro::EncodeResult result = step(units.space(), units.to_unit());
    if (int error = units.advance(result.written); error != 0) return error;
    if (result.status != vimbro::EncodeStatus::kOutputFull) return 0;
  }
}

// How a text written by write_text() ended.
enum class TextEnd {
  kWritten,      // whole, its end marker (and trailer, and repair data) written
  kWriteFailed,  // a write failed: told, and the output dropped
  kStoreFailed,  // the encoder's store failed: the text cannot be completed
  kRefused,      // the encoder took no more bytes: more came than its repair data was laid out for
  kNotWhole,     // whole() said the bytes were not all there (and told why)
};

// Writes the text of one section into destination: the header first (before the input is read,
// for a reader of the stream), then the bytes that next() gives (empty at their end), then, when
// whole() says that every byte was there, the rest. The caller tells what an end other than
// kWritten or kWriteFailed means.
template <typename Next, typename Whole>
TextEnd write_text(vimbro::Encoder& encoder, Next next, Whole whole, Destination& destination) {
  tools::UnitBuffer& units = destination.output.units();
  // The header line; it may be longer than what is left of the unit.
  if (failed(destination, drain(units, [&](char* out, std::size_t capacity) {
               return encoder.encode(std::string_view(), out, capacity);
             })))
    return TextEnd::kWriteFailed;
  for (std::string_view block = next(); !block.empty(); block = next()) {
    while (!block.empty()) {
      const vimbro::EncodeResult result = encoder.encode(block, units.space(), units.to_unit());
      if (failed(destination, units.advance(result.written))) return TextEnd::kWriteFailed;
      block.remove_prefix(result.consumed);
      if (result.status == vimbro::EncodeStatus::kStoreFailed) return TextEnd::kStoreFailed;
      if (result.status == vimbro::EncodeStatus::kRefused) return TextEnd::kRefused;
    }
  }
  if (!whole()) return TextEnd::kNotWhole;
  vimbro::EncodeStatus status = vimbro::EncodeStatus::kDone;
  const int error = drain(units, [&](char* out, std::size_t capacity) {
    const vimbro::EncodeResult result = encoder.finish(out, capacity);
    status = result.status;
    return result;
  });
  if (failed(destination, error)) return TextEnd::kWriteFailed;
  return status == vimbro::EncodeStatus::kStoreFailed ? TextEnd::kStoreFailed : TextEnd::kWritten;
}

// What a text that did not end whole leaves: on a stream, what reached it stays (with no end
// marker after it); a file is dropped.
inline void drop_text(Destination& destination) {
  if (destination.output.streaming()) destination.output.units().flush();
  destination.output.abandon();
}

}  // namespace encode_tool
