// The words of every fault, for the messages "FILE:LINE: what" of the tools and the callers.
#include "vimbro/fault.h"

#include <string>

namespace vimbro {

namespace {

std::string missing_sections(const Fault& fault) {
  const std::string of = " of " + std::to_string(fault.section_count);
  std::string which;
  if (fault.first_missing == fault.last_missing)
    which = "section " + std::to_string(fault.first_missing) + of + " missing";
  else
    which = "sections " + std::to_string(fault.first_missing) +
            (fault.last_missing == fault.first_missing + 1 ? " and " : " to ") +
            std::to_string(fault.last_missing) + of + " missing";
  return which + ": the text was cut, or sections were lost on the way";
}

}  // namespace

std::string describe(const Fault& fault) {
  const std::string detail = std::to_string(fault.detail);
  switch (fault.problem) {
    case Problem::kBadCharacter:
      return R"(character outside "0" to "o" in column )" + detail;
    case Problem::kBadLineLength:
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
    case Problem::kBadCutLine:
      return "body line of " + detail + " characters, which does not fit lines cut at " +
             std::to_string(fault.width);
    case Problem::kSizeMismatch:
      return std::to_string(fault.decoded_size) + " bytes decoded, " + std::to_string(fault.encoded_size) +
             " encoded: a body line was lost or added on the way";
    case Problem::kCheckMismatch:
      return "the bytes decoded are not the bytes encoded (the check value differs): the text was changed on "
             "the way";
    case Problem::kNameMismatch:
      if (fault.detail == 1)
        return "the header name is not the one encoded (its check differs): it came in quoted-printable, "
               "letters as \"=XX\"; decode the mail with its transfer encoding undone";
      return "the header name is not the one encoded (its check differs): the name was changed on the way";
    case Problem::kNoTrailer:
      return "no check line after the end marker, though the section announced one: the text was cut, or the "
             "line lost";
    case Problem::kSectionsMissing:
      return missing_sections(fault);
    case Problem::kBadEnvelope:
      return "envelope line damaged on the way (its own check fails)";
    case Problem::kBeginWithoutHeader:
      return "begin line without a header line above it: is the header damaged?";
    case Problem::kPreludeWithoutHeader:
      return "envelope line that announces a section, without the section's header line after it: is the "
             "header damaged?";
    case Problem::kCheckWithoutSection:
      return "check line without the end of a section above it";
    case Problem::kEnvelopeInSection:
      return "envelope line before the end marker of the section above it: is the end marker lost?";
    case Problem::kBadQuotedPrintable:
      return "quoted-printable that a mail program does not write (an \"=\" that is no \"=3D\", or a soft "
             "line "
             "break before the end marker): the text was damaged on the way";
    case Problem::kAmbiguousQuotedPrintable:
      return "last body line that reads two ways (\"=3D\" may be quoted-printable's \"=\"), and the section "
             "has "
             "no check line to tell which: decode the mail with its transfer encoding undone";
    case Problem::kRewrapped:
      return fault.detail == 0
                 ? "the header line holds the begin line and body text: the text was re-wrapped"
                 : "lines of the text joined on one line (a marker after a blank): the text was "
                   "re-wrapped";
    case Problem::kQuotedName:
      return "the header name holds \"=XX\" of letters that quoted-printable writes so, and the section has "
             "no "
             "check line to tell which name it is: decode the mail with its transfer encoding undone, or "
             "send "
             "the text in its envelope";
    case Problem::kOtherEncoding:
      return "a text in UTF-" + detail +
             " where the input is read in another encoding: its sections are not read; decode that text on "
             "its "
             "own";
  }
  return "damaged input";
}

}  // namespace vimbro
