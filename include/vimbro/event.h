// What the streaming decoder's next() hands out: one event at a time, in the order of the text.
//
// Decoder::next() (decoder.h) returns an Event; what each kind means for the rest of the
// decoder's state (name(), repairs(), what comes next) is said there.
//
// Contract: Event is a plain value; size is set for kBytes alone, check and check_line for
// kSectionEnd alone, and fault for kFault alone.
#pragma once

#include <cstddef>

#include "fault.h"

namespace vimbro {

enum class EventKind {
  kNeedInput,     // everything fed has been read: feed() more, or finish()
  kSectionStart,  // a header line: name() names the section
  kBytes,         // size decoded bytes of the current section at the start of the buffer
  kSectionEnd,    // the current section passed every check up to its end marker, and its trailer
                  // if it has one: check says which
  kFault,         // fault tells what; the current section, if any, is abandoned
  kFinished,      // after finish() (or kNoBuffer, or on a decoder moved from): nothing more comes
};

// What the envelope (format.h) let the decoder check of a section that ended.
enum class SectionCheck {
  kNotChecked,  // no envelope: a classic section (nothing announced a check, no trailer followed)
  kChecked,     // its trailer's size, XXH3-128 and name check agree with what was decoded
  kUnknown,     // its trailer (at check_line) is of a kind, or gives a check, that this version
                // does not know: the bytes are as the body says, but not checked
};

struct Event {
  EventKind kind = EventKind::kNeedInput;
  std::size_t size = 0;  // kBytes: the number of bytes placed in the buffer (never 0)
  std::size_t line = 0;  // the line the event belongs to (the last line of a kBytes run)
  Fault fault{};         // kFault
  SectionCheck check = SectionCheck::kNotChecked;  // kSectionEnd
  std::size_t check_line = 0;                      // kSectionEnd: the line of its trailer, 0 for kNotChecked
};

}  // namespace vimbro
