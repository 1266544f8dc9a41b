// Streaming decoder: encoded text in chunks of any size, events and decoded bytes out.
//
// The decoder finds every section in the text (a header line "+++ZQFile: NAME", the begin line,
// body lines, the end marker), checks its structure and decodes its body. Lines may end in CR LF,
// LF or CR; blanks and tabs at the end of a line are ignored; text outside sections is skipped.
//
//   vimbro::Decoder decoder;
//   char out[vimbro::kDecodeBufferSize];
//   decoder.feed(chunk);             // the chunk stays untouched until kNeedInput
//   for (vimbro::Event e; (e = decoder.next(out, sizeof out)).kind != vimbro::EventKind::kNeedInput;)
//     ... handle e ...
//   decoder.finish();                // no more text: next() then ends with kFinished
//
// Faults are values, never exceptions; the decoder never allocates after its construction and
// does no I/O.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "format.h"

namespace vimbro {

enum class Problem {
  kBadCharacter,   // a body character outside "0" to "o"
  kBadLineLength,  // a body line other than the last that is not 68 characters
  kBadLastLine,    // a last body line that no encoder writes
  kBadTail,        // a tail group with more bits than its bytes hold
  kNoBegin,        // a header without its begin line
  kCutShort,       // the input or the section ends before the end marker
  kLineTooLong,    // a line longer than the decoder keeps (kMaxLine)
  kNoSection,      // no section in the whole input
};

struct Fault {
  Problem problem = Problem::kNoSection;
  std::size_t line = 0;    // 1-based line number
  std::size_t detail = 0;  // column of a bad character, length of a bad line
};

// What is wrong, in words, for a message "FILE:LINE: what".
VIMBRO_API std::string describe(const Fault& fault);

// The longest line the decoder keeps; a longer one is a fault inside a section.
inline constexpr std::size_t kMaxLine = std::size_t{64} * 1024;
// An output buffer of this size or more takes one full body line's bytes at once; a smaller one
// gets them in pieces.
inline constexpr std::size_t kDecodeBufferSize = kLineBytes;

enum class EventKind {
  kNeedInput,     // everything fed has been read: feed() more, or finish()
  kSectionStart,  // a header line: name() names the section
  kBytes,         // size decoded bytes of the current section at the start of the buffer
  kSectionEnd,    // the current section passed every check up to its end marker
  kFault,         // fault tells what; the current section, if any, is abandoned
  kFinished,      // after finish(): nothing more will come
};

struct Event {
  EventKind kind = EventKind::kNeedInput;
  std::size_t size = 0;  // kBytes: the number of bytes placed in the buffer
  std::size_t line = 0;  // the line the event belongs to (the last line of a kBytes run)
  Fault fault{};         // kFault
};

class VIMBRO_API Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;

  // The next piece of text, read in place: it must stay unchanged until next() says kNeedInput.
  void feed(std::string_view text);
  // No more text follows: a last line without a line end counts, and an open section is a fault.
  void finish();
  // The next event. Decoded bytes go to out, which holds capacity bytes (at least 1); a buffer of
  // kDecodeBufferSize or more takes whole lines, and a larger one many lines in one kBytes event.
  Event next(char* out, std::size_t capacity);

  // The header name of the section started last: read it at kSectionStart. It stays valid until
  // the next call of next().
  std::string_view name() const;
  // The number of lines read so far, and of sections started.
  std::size_t line() const;
  std::size_t sections() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

// A whole text decoded at once: the sections that passed every check, and every fault.
struct Section {
  std::string name;
  std::string bytes;
  std::size_t line = 0;  // the line of its header
};
struct DecodedText {
  std::vector<Section> sections;
  std::vector<Fault> faults;
};
VIMBRO_API DecodedText decode(std::string_view text);

}  // namespace vimbro
