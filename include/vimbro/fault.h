// What the decoder finds wrong with a text: the problem, the line it concerns, its numbers, and
// its words.
//
// The streaming decoder (decoder.h) reports every fault as a kFault event carrying a Fault;
// decode() collects them. The values of Problem are fixed: the C interface (c.h) holds the same
// numbers.
//
// Contract: describe() takes any Fault, also one whose problem is no value of Problem, and never
// fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api.h"

namespace vimbro {

enum class Problem {
  kBadCharacter,     // a body character outside "0" to "o"
  kBadLineLength,    // a body line other than the last that is not 68 characters
  kBadLastLine,      // a last body line that no encoder writes
  kBadTail,          // a tail group with more bits than its bytes hold
  kNoBegin,          // a header without its begin line
  kCutShort,         // the input ends before the end marker
  kLineTooLong,      // a line inside a section longer than kMaxLine
  kNoSection,        // no section in the whole input
  kNoBody,           // the end marker right after the begin line: not even the empty last line
  kHeaderInSection,  // a header where the section begun before it has its body or end marker
  kNameTooLong,      // a header name longer than kMaxNameLength
  kNoBuffer,         // next() was given no room (capacity 0 or no buffer): the decoder stopped
  kNoFrame,          // a line of a framed section without the frame of its header line
  kBadCutLine,       // a body line of a section cut at a width that does not fit that cut
  // What the envelope (format.h) shows:
  kSizeMismatch,          // the bytes decoded are not as many as the trailer says: a line lost or added
  kCheckMismatch,         // the size agrees, the check value does not: the text was changed
  kNameMismatch,          // the header name is not the one the trailer checks: it was changed (detail 1:
                          // the name with its quoted-printable "=XX" undone is that one)
  kNoTrailer,             // the prelude announced a check, and no trailer follows the end marker
  kSectionsMissing,       // sections that the preludes of a run announce are not in the text
  kBadEnvelope,           // an envelope line whose own check fails: damaged on the way
  kBeginWithoutHeader,    // a begin line that follows no header line: the header is damaged
  kPreludeWithoutHeader,  // a prelude that no header line follows: the header is damaged
  kCheckWithoutSection,   // a trailer that follows no end marker of a section
  kEnvelopeInSection,     // an envelope line where the section begun before it has its body
  // What a channel's encoding shows:
  kBadQuotedPrintable,        // in a section read as quoted-printable, an "=" that it does not write
  kAmbiguousQuotedPrintable,  // a last body line that reads two ways, with "=3D" as "=" or not, and
                              // no check line to choose
  kRewrapped,                 // lines of a text joined on one line (a marker after a blank): re-wrapped as a
                              // paragraph (detail: 0 the header line holds them, 1 another line)
  kOtherEncoding,             // the markers of a text in another encoding than the input is read in
                              // there, which cannot be read as one (detail: the bits of its code
                              // units, 8, 16 or 32): its sections are not read
  kQuotedName,                // a classic section whose header name holds "=XX" escapes of UTF-8 beyond
                              // ASCII, as quoted-printable writes a name: no check tells which it is
};

// The number of values of Problem: the C interface (c.h) and the JavaScript package are held to
// it when they are built.
inline constexpr int kProblemCount = static_cast<int>(Problem::kQuotedName) + 1;

// A short name of each problem, for programs and other languages: "badCharacter" for
// kBadCharacter, and so on; "" for a value that is no Problem.
constexpr std::string_view problem_name(Problem problem) noexcept {
  constexpr std::string_view kNames[] = {
      "badCharacter",
      "badLineLength",
      "badLastLine",
      "badTail",
      "noBegin",
      "cutShort",
      "lineTooLong",
      "noSection",
      "noBody",
      "headerInSection",
      "nameTooLong",
      "noBuffer",
      "noFrame",
      "badCutLine",
      "sizeMismatch",
      "checkMismatch",
      "nameMismatch",
      "noTrailer",
      "sectionsMissing",
      "badEnvelope",
      "beginWithoutHeader",
      "preludeWithoutHeader",
      "checkWithoutSection",
      "envelopeInSection",
      "badQuotedPrintable",
      "ambiguousQuotedPrintable",
      "rewrapped",
      "otherEncoding",
      "quotedName",
  };
  static_assert(sizeof kNames / sizeof kNames[0] == kProblemCount, "a name for every problem");
  const auto index = static_cast<std::size_t>(problem);
  return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : std::string_view();
}

struct Fault {
  Problem problem = Problem::kNoSection;
  // The physical line of the input that the fault concerns, from 1; 0 when it concerns no one
  // line (kNoSection, kNoBuffer).
  std::size_t line = 0;
  // The column of a bad character (in the line as it stands, frame included), the length of a bad
  // line (of its digits, after the repairs), a limit.
  std::size_t detail = 0;
  std::size_t width = 0;  // kBadCutLine: the width at which the section's lines were cut
  // kSizeMismatch: the bytes decoded and the size the trailer gives.
  std::uint64_t decoded_size = 0;
  std::uint64_t encoded_size = 0;
  // kSectionsMissing: the sections from first_missing to last_missing of section_count are not in
  // the text (line: where that shows, the prelude after them or the last line).
  std::uint64_t first_missing = 0;
  std::uint64_t last_missing = 0;
  std::uint64_t section_count = 0;
};

// What is wrong, in words, for a message "FILE:LINE: what" (or "FILE: what" for line 0).
VIMBRO_API std::string describe(const Fault& fault);

}  // namespace vimbro
