// The words of every fault, for the messages "FILE:LINE: what" of the tools and the callers.
#include "vimbro/fault.h"

#include <string>

namespace vimbro {

// What fault.detail counts depends on the problem: a column, a length or a limit. Problems whose
// words need no number leave it out, whatever it holds.
std::string describe(const Fault& fault) {
  const std::string detail = std::to_string(fault.detail);
  switch (fault.problem) {
    case Problem::kBadCharacter:
      // A raw string, so that the quotes around the two digits need no escapes; the column is
      // appended after its closing space.
      return R"(character outside "0" to "o" in column )" + detail;
    case Problem::kBadLineLength:
      // A detail of 70 reads "body line of 70 characters where 68 belong".
      return "body line of " + detail + " characters where 68 belong";
    case Problem::kBadLastLine:
      return "last body line of " + detail + " characters, which no encoder writes";
    case Problem::kBadTail:
      return "tail group that no encoder writes";
    case Problem::kNoBegin:
      return "header without its begin line";
    case Problem::kCutShort:
      return "input ends before the end marker";
    case Problem::kLineTooLong:
      return "line longer than " + detail + " bytes (blanks at its end not counted)";
    case Problem::kNoSection:
      return "no encoded section found";
    case Problem::kNoBody:
      return "end marker right after the begin line (even an empty file has an empty body line)";
    case Problem::kHeaderInSection:
      return "header line before the end marker of the section above it";
    case Problem::kNameTooLong:
      return "header name longer than " + detail + " bytes, which no encoder writes";
    case Problem::kNoBuffer:
      return "no room for decoded bytes: a buffer of 0 bytes";
    case Problem::kNoFrame:
      return "line without the frame that stands before its section's header";
    // The one case with two numbers: the line's own length from detail, and the length the lines
    // are cut at from width.
    case Problem::kBadCutLine:
      return "body line of " + detail + " characters, which does not fit lines cut at " +
             std::to_string(fault.width);
  }
  // Reached only when problem holds a value that no case above names, so the caller gets words
  // even then.
  return "damaged input";
}

}  // namespace vimbro
