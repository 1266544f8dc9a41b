// What vimbro-encode's ways of writing share: its exit statuses, its messages, and the loop that
// drains an encoder into the output's unit buffer.
#pragma once

#include <cerrno>
#include <string>

#include "messages.h"
#include "output.h"
#include "platform/signals.h"
#include "shown_names.h"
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

}  // namespace encode_tool
