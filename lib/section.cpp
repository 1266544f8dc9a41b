// The section reader's states and checks, and the table-driven line decoder.
#include "section.h"

#include <algorithm>
#include <cstring>

#include "kernels/kernels.h"
#include "vimbro/decoder.h"

namespace vimbro::detail {

namespace {

std::string_view without_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(0, end);
}

const std::uint8_t* digits_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::size_t first_bad_column(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kDigitOf[static_cast<unsigned char>(text[i])] == kNotADigit) return i + 1;
  return 0;
}

}  // namespace

Decoded decode_line(std::string_view digits, char* out) {
  Decoded result;
  const std::size_t length = digits.size();
  const std::size_t tail = length % 4;
  if (length > kLineDigits - 1 || tail == 1) {
    result.fault = Fault{Problem::kBadLastLine, 0, length};
    return result;
  }
  const std::uint8_t* d = digits_of(digits);
  const std::size_t at = length - tail;
  const std::size_t column = first_bad_column(digits);
  if (column != 0) {
    result.fault = Fault{Problem::kBadCharacter, 0, column};
    return result;
  }
  decode_groups(digits.data(), at / 4, out);
  result.bytes = at / 4 * 3;
  if (tail != 0) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < length; ++i) value = value << 6 | kDigitOf[d[i]];
    // The fill bits stand in front and are zero: 2 digits hold 1 byte, 3 digits 2 bytes.
    if (value >> (tail == 2 ? 8 : 16) != 0) {
      result.fault = Fault{Problem::kBadTail, 0, length};
      return result;
    }
    if (tail == 3) out[result.bytes++] = static_cast<char>(value >> 8);
    out[result.bytes++] = static_cast<char>(value);
  }
  return result;
}

SectionDecoder::SectionDecoder() {
  best_kernels();  // the processor is asked here rather than in the first line
  name_.reserve(kMaxLine);
}

void SectionDecoder::reset() {
  state_ = State::kOutside;
  line_ = sections_ = header_line_ = previous_body_line_ = 0;
  name_.clear();
  last_length_ = last_byte_count_ = last_line_ = 0;
}

void SectionDecoder::fail(Step& step, Problem problem, std::size_t line, std::size_t detail) {
  state_ = State::kOutside;
  step.fail(problem, line, detail);
}

void SectionDecoder::start_section(std::string_view text, Step& step) {
  name_.assign(text.substr(std::min(text.size(), kHeaderPrefix.size())));
  header_line_ = line_;
  ++sections_;
  state_ = State::kExpectBegin;
  step.mark(EventKind::kSectionStart, line_);
}

Step SectionDecoder::line(std::string_view text, bool cut, char* out) {
  ++line_;
  text = without_trailing_blanks(text);
  Step step;
  // Nothing of the text stands before the end marker on its line, as no digit is "+"; what
  // follows it is outside the section, and in a concatenation of texts it is the next header.
  if (text.size() > kEndLine.size() && text.starts_with(kEndLine)) {
    read(kEndLine, false, out, step);
    read(text.substr(kEndLine.size()), cut, out + step.bytes, step);
  } else {
    read(text, cut, out, step);
  }
  return step;
}

void SectionDecoder::read(std::string_view text, bool cut, char* out, Step& step) {
  // The blank that ends "+++ZQFile: " goes with the trailing blanks when the name is empty.
  const bool header =
      text.starts_with(kHeaderPrefix) || text == kHeaderPrefix.substr(0, kHeaderPrefix.size() - 1);
  if (header) {
    // A header ends the section being read, unfinished, and starts the next, unless it is too
    // long to hold a name that an encoder writes.
    if (state_ == State::kExpectBegin) fail(step, Problem::kNoBegin, header_line_);
    if (state_ == State::kBody || state_ == State::kAfterLastLine)
      fail(step, Problem::kHeaderInSection, line_);
    if (cut) return fail(step, Problem::kNameTooLong, line_, kMaxNameLength);
    return start_section(text, step);
  }
  if (cut && state_ != State::kOutside) return fail(step, Problem::kLineTooLong, line_, kMaxLine);

  switch (state_) {
    case State::kOutside:
      return;
    case State::kExpectBegin:
      if (text == kBeginLine) {
        state_ = State::kBody;
        previous_body_line_ = 0;
        return;
      }
      return fail(step, Problem::kNoBegin, header_line_);
    case State::kBody:
      if (text == kEndLine) {
        // The last body line is never 68 characters: a multiple of 51 bytes ends in an empty line.
        if (previous_body_line_ == 0) return fail(step, Problem::kNoBody, line_);
        return fail(step, Problem::kBadLastLine, previous_body_line_, kLineDigits);
      }
      return body_line(text, out, step);
    case State::kAfterLastLine:
      if (text == kEndLine) {
        std::memcpy(out, last_bytes_.data(), last_byte_count_);
        state_ = State::kOutside;
        step.bytes += last_byte_count_;
        step.mark(EventKind::kSectionEnd, line_);
        return;
      }
      return fail(step, Problem::kBadLineLength, last_line_, last_length_);
  }
}

void SectionDecoder::body_line(std::string_view text, char* out, Step& step) {
  if (text.size() > kLineDigits) return fail(step, Problem::kBadLineLength, line_, text.size());
  if (text.size() == kLineDigits) {
    // A full line: 17 groups straight into the caller's buffer.
    if (best_kernels().decode_lines(text.data(), kLineDigits, 1, out) != 1)
      return fail(step, Problem::kBadCharacter, line_, first_bad_column(text));
    previous_body_line_ = line_;
    step.bytes += kLineBytes;
    return;
  }
  Decoded decoded = decode_line(text, last_bytes_.data());
  if (decoded.fault) return fail(step, decoded.fault->problem, line_, decoded.fault->detail);
  last_byte_count_ = decoded.bytes;
  last_length_ = text.size();
  last_line_ = line_;
  state_ = State::kAfterLastLine;
}

SectionDecoder::FullLines SectionDecoder::full_lines(std::string_view text, char* out,
                                                     std::size_t max_lines) {
  if (state_ != State::kBody || text.size() < kLineDigits + 2) return {};
  // The first line's end sets the stride. A CR is a line end of its own only when no LF follows.
  const bool crlf = text[kLineDigits] == '\r' && text[kLineDigits + 1] == '\n';
  const char end = text[kLineDigits];
  if (end != '\r' && end != '\n') return {};
  const std::size_t stride = crlf ? kLineDigits + 2 : kLineDigits + 1;
  std::size_t lines = 0;
  // Each line end, and the byte after a lone CR, must be in text.
  for (std::size_t at = 0; lines < max_lines && at + kLineDigits + 2 <= text.size(); at += stride, ++lines) {
    const char* line_end = text.data() + at + kLineDigits;
    const bool same_end = crlf          ? line_end[0] == '\r' && line_end[1] == '\n'
                          : end == '\n' ? line_end[0] == '\n'
                                        : line_end[0] == '\r' && line_end[1] != '\n';
    if (!same_end) break;
  }
  lines = best_kernels().decode_lines(text.data(), stride, lines, out);
  if (lines == 0) return {};
  line_ += lines;
  previous_body_line_ = line_;
  return {lines * stride, lines};
}

Step SectionDecoder::finish() {
  Step step;
  switch (state_) {
    case State::kOutside:
      // The fault concerns the whole input, not a line of it.
      if (sections_ == 0) fail(step, Problem::kNoSection, 0);
      break;
    case State::kExpectBegin:
      fail(step, Problem::kNoBegin, header_line_);
      break;
    case State::kBody:
    case State::kAfterLastLine:
      fail(step, Problem::kCutShort, line_);
      break;
  }
  return step;
}

}  // namespace vimbro::detail

namespace vimbro {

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
  }
  return "damaged input";
}

}  // namespace vimbro
