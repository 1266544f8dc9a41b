// The section reader's states and checks, and the events they make.
#include "section.h"

#include <algorithm>
#include <cstring>

#include "kernels/kernels.h"

namespace vimbro::detail {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The characters of a frame: mail quotes and indentation.
bool is_frame_character(char c) { return c == '>' || c == ' ' || c == '\t'; }

// The length of the run of frame characters at the start of text, kMaxFrame + 1 when longer.
std::size_t frame_length_of(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && length <= kMaxFrame && is_frame_character(text[length])) ++length;
  return length;
}

// The blank that ends "+++ZQFile: " goes with the trailing blanks when the name is empty.
bool is_header(std::string_view text) {
  return text.starts_with(kHeaderPrefix) || text == kHeaderPrefix.substr(0, kHeaderPrefix.size() - 1);
}

// The character references of a web page's source that stand for characters of a text; "&" is no
// digit, so a reference is never taken for digits.
struct Reference {
  std::string_view text;
  char character;
};
constexpr std::array<Reference, 3> kReferences = {{{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}};

const Reference* reference_at(std::string_view text) {
  if (text.empty() || text[0] != '&') return nullptr;
  for (const Reference& reference : kReferences)
    if (text.starts_with(reference.text)) return &reference;
  return nullptr;
}

std::string_view without_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(0, end);
}

}  // namespace

SectionDecoder::SectionDecoder() {
  best_kernels();  // the processor is asked here rather than in the first line
  name_.reserve(kMaxLine);
  read_name_.reserve(kMaxLine);
}

void SectionDecoder::reset() {
  lines_.reset();
  input_read_ = start_waiting_ = false;
  waiting_from_ = waiting_count_ = made_ = 0;
  staged_ = staged_from_ = staged_line_ = 0;
  state_ = State::kOutside;
  line_ = sections_ = header_line_ = previous_body_line_ = 0;
  name_.clear();
  read_name_.clear();
  last_length_ = last_byte_count_ = last_line_ = 0;
  repairs_ = ended_ = Repairs{};
  holding_ = cut_shown_ = false;
  header_length_ = held_length_ = held_line_ = held_bad_column_ = 0;
  joined_length_ = pieces_ = last_piece_line_ = 0;
  held_fault_.reset();
}

Event SectionDecoder::next(char* out, std::size_t capacity) {
  // A buffer smaller than a line's bytes gets them piece by piece through the staging buffer.
  if (staged_ > 0) return hand_out_staged(out, capacity);
  if (capacity < kLineBytes) {
    const Event event = fill(staging_.data(), staging_.size());
    if (event.kind != EventKind::kBytes) return event;
    staged_ = event.size;
    staged_from_ = 0;
    staged_line_ = event.line;
    return hand_out_staged(out, capacity);
  }
  return fill(out, capacity);
}

Event SectionDecoder::hand_out_staged(char* out, std::size_t capacity) {
  const std::size_t size = std::min(capacity, staged_);
  std::memcpy(out, staging_.data() + staged_from_, size);
  staged_from_ += size;
  staged_ -= size;
  return {EventKind::kBytes, size, staged_line_, {}};
}

Event SectionDecoder::fill(char* out, std::size_t capacity) {
  if (waiting_count_ > 0) return hand_out_waiting();
  std::size_t produced = 0;
  while (capacity - produced >= kLineBytes && waiting_count_ == 0) {
    // Runs of full lines in the body, the bulk of a text, go straight to the kernel.
    if (!lines_.inside_line()) {
      const FullLines run = full_lines(lines_.rest(), out + produced, (capacity - produced) / kLineBytes);
      if (run.lines > 0) {
        lines_.skip(run.text_bytes);
        produced += run.lines * kLineBytes;
        continue;
      }
    }
    Line text;
    if (lines_.next(text)) {
      produced += line(text.text, text.cut, out + produced);
    } else if (lines_.finished() && !input_read_) {
      input_read_ = true;
      end_of_input();
    } else {
      break;
    }
  }
  // Bytes decoded before an event belong to the section the event concerns: they go first.
  if (produced > 0) return {EventKind::kBytes, produced, line_, {}};
  if (waiting_count_ > 0) return hand_out_waiting();
  return {input_read_ ? EventKind::kFinished : EventKind::kNeedInput, 0, line_, {}};
}

Event SectionDecoder::hand_out_waiting() {
  const Event event = waiting_[waiting_from_++];
  if (--waiting_count_ == 0) waiting_from_ = 0;
  // The name a caller sees changes only when the start of the next section is handed out: the
  // reader may have read its header together with the end of the section before.
  if (event.kind == EventKind::kSectionStart) {
    name_.swap(read_name_);
    start_waiting_ = false;
  }
  return event;
}

void SectionDecoder::emit(EventKind kind, std::size_t line, Fault fault) {
  waiting_[waiting_from_ + waiting_count_++] = {kind, 0, line, fault};
}

void SectionDecoder::fail(Problem problem, std::size_t line, std::size_t detail, std::size_t width) {
  state_ = State::kOutside;
  holding_ = false;
  ended_ = repairs_;
  emit(EventKind::kFault, line, Fault{problem, line, detail, width});
}

void SectionDecoder::start_section(std::string_view text, std::string_view frame, bool bom) {
  read_name_.assign(text.substr(std::min(text.size(), kHeaderPrefix.size())));
  header_line_ = line_;
  header_length_ = text.size();
  ++sections_;
  state_ = State::kExpectBegin;
  repairs_ = Repairs{};
  std::copy(frame.begin(), frame.end(), repairs_.frame_text.begin());
  repairs_.frame_length = frame.size();
  repairs_.byte_order_mark = bom;
  holding_ = cut_shown_ = false;
  joined_length_ = pieces_ = 0;
  start_waiting_ = true;
  emit(EventKind::kSectionStart, line_);
}

std::size_t SectionDecoder::line(std::string_view text, bool cut, char* out) {
  ++line_;
  text = without_trailing_blanks(text);
  const bool bom = line_ == 1 && text.starts_with(kByteOrderMark);
  if (bom) text.remove_prefix(kByteOrderMark.size());
  made_ = 0;
  read(text, cut, out, {}, bom);
  return made_;
}

void SectionDecoder::read(std::string_view text, bool cut, char* out, std::string_view inherited, bool bom) {
  const std::size_t lead = frame_length_of(text);
  const bool framable = inherited.size() + lead <= kMaxFrame;
  if (framable && is_header(text.substr(lead))) {
    // A header ends the section being read, unfinished, and starts the next, unless it is too
    // long to hold a name that an encoder writes.
    settle();
    if (state_ == State::kExpectBegin) fail(Problem::kNoBegin, header_line_);
    if (state_ == State::kBody || state_ == State::kAfterLastLine) fail(Problem::kHeaderInSection, line_);
    if (cut) return fail(Problem::kNameTooLong, line_, kMaxNameLength);
    std::array<char, kMaxFrame> frame{};
    std::copy(inherited.begin(), inherited.end(), frame.begin());
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lead),
              frame.begin() + static_cast<std::ptrdiff_t>(inherited.size()));
    return start_section(text.substr(lead), std::string_view(frame.data(), inherited.size() + lead), bom);
  }
  if (state_ != State::kOutside) return inside(text, cut, out);
  // Texts joined end to end: the next header follows an end marker on its line, behind the same
  // frame, and may have a byte-order mark of its own.
  const std::string_view after = text.substr(lead);
  if (!framable || after.size() <= kEndLine.size() || !after.starts_with(kEndLine)) return;
  std::array<char, kMaxFrame> frame{};
  std::copy(inherited.begin(), inherited.end(), frame.begin());
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lead),
            frame.begin() + static_cast<std::ptrdiff_t>(inherited.size()));
  std::string_view rest = after.substr(kEndLine.size());
  const bool rest_bom = rest.starts_with(kByteOrderMark);
  if (rest_bom) rest.remove_prefix(kByteOrderMark.size());
  read(rest, cut, out, std::string_view(frame.data(), inherited.size() + lead), rest_bom);
}

void SectionDecoder::inside(std::string_view text, bool cut, char* out) {
  // The frame comes off first: a line without it belongs to no section of this frame.
  const std::string_view frame = repairs_.frame();
  std::string_view content = text;
  if (text.starts_with(frame)) {
    content.remove_prefix(frame.size());
  } else if (text == without_trailing_blanks(frame)) {
    content = {};
  } else {
    return fail(Problem::kNoFrame, line_);
  }
  // Nothing of the text stands before the end marker on its line, as no digit is "+"; what
  // follows it is outside the section, and in a concatenation of texts it is the next header.
  if (content.starts_with(kEndLine)) {
    settle();
    end_marker(out);
    if (content.size() > kEndLine.size()) {
      std::array<char, kMaxFrame> copy{};
      std::copy(frame.begin(), frame.end(), copy.begin());
      std::string_view rest = content.substr(kEndLine.size());
      const bool bom = rest.starts_with(kByteOrderMark);
      if (bom) rest.remove_prefix(kByteOrderMark.size());
      read(rest, cut, out + made_, std::string_view(copy.data(), frame.size()), bom);
    }
    return;
  }
  if (cut) {
    settle();
    if (state_ != State::kOutside) fail(Problem::kLineTooLong, line_, kMaxLine);
    return;
  }
  switch (state_) {
    case State::kOutside:
      return;
    case State::kExpectBegin:
      if (content == kBeginLine) {
        state_ = State::kBody;
        previous_body_line_ = 0;
        return;
      }
      return fail(Problem::kNoBegin, header_line_);
    case State::kBody:
      return body(prepare(content, text.size() - content.size()), out);
    case State::kAfterLastLine:
      if (repairs_.cut_width != 0)
        return fail(Problem::kBadCutLine, last_line_, last_length_, repairs_.cut_width);
      return fail(Problem::kBadLineLength, last_line_, last_length_);
  }
}

void SectionDecoder::end_marker(char* out) {
  switch (state_) {
    case State::kOutside:
      return;
    case State::kExpectBegin:
      return fail(Problem::kNoBegin, header_line_);
    case State::kBody:
      if (joined_length_ > 0) {
        // The last body line came in whole pieces of the cut.
        Decoded decoded = decode_line({joined_.data(), joined_length_}, last_bytes_.data());
        if (decoded.fault) return fail(decoded.fault->problem, last_piece_line_, decoded.fault->detail);
        last_byte_count_ = decoded.bytes;
        return end_section(out);
      }
      // The last body line is never 68 characters: a multiple of 51 bytes ends in an empty line.
      if (previous_body_line_ == 0) return fail(Problem::kNoBody, line_);
      return fail(Problem::kBadLastLine, previous_body_line_, kLineDigits);
    case State::kAfterLastLine:
      return end_section(out);
  }
}

void SectionDecoder::end_section(char* out) {
  std::memcpy(out, last_bytes_.data(), last_byte_count_);
  state_ = State::kOutside;
  ended_ = repairs_;
  made_ += last_byte_count_;
  emit(EventKind::kSectionEnd, line_);
}

SectionDecoder::BodyLine SectionDecoder::prepare(std::string_view content, std::size_t frame) {
  BodyLine line{content, content.size(), content, frame};
  if (content.find('&') != std::string_view::npos) {
    std::size_t length = 0;
    for (std::size_t at = 0; at < content.size(); ++length) {
      const Reference* reference = reference_at(content.substr(at));
      if (length < undone_.size()) undone_[length] = reference ? reference->character : content[at];
      at += reference ? reference->text.size() : 1;
      line.undone = line.undone || reference != nullptr;
    }
    if (line.undone) {
      line.digits = std::string_view(undone_.data(), std::min(length, undone_.size()));
      line.length = length;
      repairs_.character_references = true;
    }
  }
  // Space-stuffing: no body line begins with a blank.
  if (line.digits.size() >= 2 && line.digits[0] == ' ' && line.digits[1] == '>') {
    line.digits.remove_prefix(1);
    --line.length;
    line.stuffed = true;
    repairs_.space_stuffing = true;
  }
  return line;
}

std::size_t SectionDecoder::physical_column(const BodyLine& line, std::size_t column) {
  std::size_t at = line.stuffed ? 1 : 0;
  if (!line.undone) return line.frame + at + column;
  for (std::size_t i = 1; i < column && at < line.source.size(); ++i) {
    const Reference* reference = reference_at(line.source.substr(at));
    at += reference ? reference->text.size() : 1;
  }
  return line.frame + at + 1;
}

void SectionDecoder::body(const BodyLine& line, char* out) {
  if (holding_) {
    // The held line and this one are the first two pieces of a line cut at the held line's
    // length, or the held line was the last body line and this line is damage.
    const std::size_t width = held_length_;
    const std::size_t second = 2 * width <= kLineDigits ? width : kLineDigits - width;
    if (line.length != second) {
      replay();
      if (state_ == State::kAfterLastLine) fail(Problem::kBadLineLength, last_line_, last_length_);
      return;
    }
    holding_ = false;
    repairs_.cut_width = width;
    if (held_bad_column_ != 0) return fail(Problem::kBadCharacter, held_line_, held_bad_column_);
    std::memcpy(joined_.data(), held_.data(), width);
    joined_length_ = width;
    pieces_ = 1;
    last_piece_line_ = held_line_;
    return cut_piece(line, out);
  }
  if (repairs_.cut_width != 0) return cut_piece(line, out);
  // A first body line shorter than 68 may be the last or the first piece of a cut line. A cut
  // narrower than the header or the begin line would have cut them too.
  const std::size_t narrowest = std::max(kBeginLine.size(), header_length_);
  if (previous_body_line_ == 0 && line.length < kLineDigits && line.length >= narrowest)
    return hold_first_line(line);
  body_line(line, out);
}

void SectionDecoder::body_line(const BodyLine& line, char* out) {
  const std::string_view text = line.digits;
  if (line.length > kLineDigits) return fail(Problem::kBadLineLength, line_, line.length);
  if (text.size() == kLineDigits) {
    // A full line: 17 groups straight into the caller's buffer.
    if (best_kernels().decode_lines(text.data(), kLineDigits, 1, out) != 1)
      return fail(Problem::kBadCharacter, line_, physical_column(line, first_bad_column(text)));
    previous_body_line_ = line_;
    made_ += kLineBytes;
    return;
  }
  Decoded decoded = decode_line(text, last_bytes_.data());
  if (decoded.fault) {
    const Fault& fault = *decoded.fault;
    return fail(fault.problem, line_,
                fault.problem == Problem::kBadCharacter ? physical_column(line, fault.detail) : fault.detail);
  }
  last_byte_count_ = decoded.bytes;
  last_length_ = text.size();
  last_line_ = line_;
  state_ = State::kAfterLastLine;
}

void SectionDecoder::hold_first_line(const BodyLine& line) {
  const std::string_view text = line.digits;
  holding_ = true;
  std::memcpy(held_.data(), text.data(), text.size());
  held_length_ = text.size();
  held_line_ = line_;
  const std::size_t column = first_bad_column(text);
  held_bad_column_ = column == 0 ? 0 : physical_column(line, column);
  // What it is as the last body line, in case it is that.
  Decoded decoded = decode_line(text, last_bytes_.data());
  held_fault_.reset();
  if (decoded.fault) {
    Fault fault = *decoded.fault;
    fault.line = line_;
    if (fault.problem == Problem::kBadCharacter) fault.detail = physical_column(line, fault.detail);
    held_fault_ = fault;
    return;
  }
  last_byte_count_ = decoded.bytes;
  last_length_ = text.size();
  last_line_ = line_;
}

void SectionDecoder::replay() {
  holding_ = false;
  if (held_fault_) return fail(held_fault_->problem, held_fault_->line, held_fault_->detail);
  state_ = State::kAfterLastLine;
}

void SectionDecoder::abandon_cut() {
  // Without the cut, the line after the held one showed that the held one was damage.
  if (held_fault_) return fail(held_fault_->problem, held_fault_->line, held_fault_->detail);
  fail(Problem::kBadLineLength, held_line_, held_length_);
}

void SectionDecoder::settle() {
  if (holding_) return replay();
  if (state_ == State::kBody && repairs_.cut_width != 0 && !cut_shown_) abandon_cut();
}

void SectionDecoder::cut_piece(const BodyLine& line, char* out) {
  const std::size_t width = repairs_.cut_width;
  const std::size_t length = line.length;
  // A line cut at width: pieces of width, and the rest of 68 digits.
  const std::size_t whole = (pieces_ + 1) * width <= kLineDigits ? width : kLineDigits - pieces_ * width;
  if (!cut_shown_ && length != whole) return abandon_cut();
  // A shorter piece ends the last body line; an empty one is the last body line of its own.
  if (length > whole || (length == 0 && pieces_ > 0)) return fail(Problem::kBadCutLine, line_, length, width);
  if (const std::size_t column = first_bad_column(line.digits); column != 0)
    return fail(Problem::kBadCharacter, line_, physical_column(line, column));
  // (An empty line's view may have no data at all.)
  std::copy(line.digits.begin(), line.digits.end(),
            joined_.begin() + static_cast<std::ptrdiff_t>(joined_length_));
  joined_length_ += length;
  last_piece_line_ = line_;
  if (length == whole) {
    ++pieces_;
    if (joined_length_ < kLineDigits) return;
    decode_groups(joined_.data(), kLineDigits / 4, out);
    made_ += kLineBytes;
    previous_body_line_ = line_;
    joined_length_ = pieces_ = 0;
    cut_shown_ = true;
    return;
  }
  Decoded decoded = decode_line({joined_.data(), joined_length_}, last_bytes_.data());
  if (decoded.fault) return fail(decoded.fault->problem, line_, decoded.fault->detail);
  last_byte_count_ = decoded.bytes;
  last_length_ = length;
  last_line_ = line_;
  joined_length_ = pieces_ = 0;
  state_ = State::kAfterLastLine;
}

SectionDecoder::FullLines SectionDecoder::full_lines(std::string_view text, char* out,
                                                     std::size_t max_lines) {
  // Only lines that stand as they are: no frame to take off, no cut to join.
  if (state_ != State::kBody || holding_ || repairs_.frame_length != 0 || repairs_.cut_width != 0 ||
      text.size() < kLineDigits + 2)
    return {};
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

void SectionDecoder::end_of_input() {
  settle();
  switch (state_) {
    case State::kOutside:
      // The fault concerns the whole input, not a line of it.
      if (sections_ == 0) fail(Problem::kNoSection, 0);
      break;
    case State::kExpectBegin:
      fail(Problem::kNoBegin, header_line_);
      break;
    case State::kBody:
    case State::kAfterLastLine:
      fail(Problem::kCutShort, line_);
      break;
  }
}

}  // namespace vimbro::detail
