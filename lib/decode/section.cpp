// The section reader's states and checks, and the events they make.
#include "decode/section.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/columns.h"
#include "kernels/kernels.h"

namespace vimbro::detail {

namespace {

// Whether text, a line of a section quoted with frame "X> ", is quoted with "X>" alone before a
// line that begins with ">", as some mail programs quote such lines.
bool is_bare_quote(std::string_view text, std::string_view frame) {
  return frame.size() >= 2 && frame.ends_with("> ") && text.size() >= frame.size() &&
         text.starts_with(frame.substr(0, frame.size() - 1)) && text[frame.size() - 1] == '>';
}

// Whether text is the begin line with the "=20" or "=09" of trailing blanks in quoted-printable.
bool is_quoted_begin_line(std::string_view text) {
  if (!text.starts_with(kBeginLine)) return false;
  for (text.remove_prefix(kBeginLine.size()); text.starts_with("=20") || text.starts_with("=09");)
    text.remove_prefix(3);
  return text.empty();
}

// Whether a body line of digits may be quoted-printable's: an "=3D", or the "=20" or "=09" of a
// trailing blank at its end.
bool may_hold_quoted_printable(std::string_view digits) {
  return digits.find("=3D") != std::string_view::npos || digits.ends_with("=20") || digits.ends_with("=09");
}

// The length of the line end at at (CR LF, CR CR LF, LF or a lone CR), with at least three bytes
// before end; 0 when at holds no line end.
std::size_t line_end_length(const char* at, const char* end) {
  if (at[0] == '\n') return 1;
  if (at[0] != '\r') return 0;
  if (at[1] == '\n') return 2;
  if (at[1] == '\r' && at + 2 < end && at[2] == '\n') return 3;
  return 1;
}

}  // namespace

SectionDecoder::SectionDecoder() {
  best_kernels();  // the processor is asked here rather than in the first line
  name_.reserve(kMaxLine);
  read_name_.reserve(kMaxLine);
  quoted_name_.reserve(kMaxLine);
  print_room_.reserve(kMaxLine);
}

void SectionDecoder::reset() {
  lines_.reset();
  input_read_ = start_waiting_ = false;
  waiting_from_ = waiting_count_ = made_ = 0;
  staged_ = staged_from_ = staged_line_ = 0;
  state_ = State::kOutside;
  line_ = sections_ = header_line_ = end_line_ = previous_body_line_ = 0;
  name_.clear();
  read_name_.clear();
  last_length_ = last_byte_count_ = last_line_ = 0;
  repairs_ = ended_ = Repairs{};
  encoding_ = TextEncoding::kUtf8;
  encoding_mark_ = false;
  other_text_.reset();
  other_told_at_.reset();
  header_length_ = tagged_line_ = doubled_at_start_ = later_count_ = pending_line_ = 0;
  rewrapped_ = joined_header_ = false;
  joined_line_ = empty_line_ = dropped_empty_line_ = 0;
  other_byte_count_.reset();
  quoted_printable_.start();
  mail_.reset();
  from_mail_ = false;
  flowed_.start();
  rows_.start();
  cut_.start(0);
  envelope_.reset();
  doomed_by_ = 0;
  abandoned_ = trailer_may_follow_ = false;
  repair_prelude_line_ = 0;
  part_ = read_part_ = part_prelude_ = PartPlace{};
  announced_ = Announced{};
  checked_xxh128_ = {};
  trailer_waits_ = prelude_damaged_ = false;
}

Event SectionDecoder::next(char* out, std::size_t capacity) {
  // A buffer smaller than a line's bytes gets them piece by piece through the staging buffer.
  if (staged_ > 0) return hand_out_staged(out, capacity);
  if (capacity < staging_.size()) {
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
  if (later_count_ > 0) return hand_out_later(out);
  tell_other_text(false);
  if (waiting_count_ > 0) return hand_out_waiting();
  std::size_t produced = 0;
  // A body line that waits for the next gives its bytes with those of the next: room for both.
  while (capacity - produced >= (pending_line_ != 0 ? 2 : 1) * kLineBytes && waiting_count_ == 0) {
    // Runs of full lines in the body, the bulk of a text, go straight to the kernel. The bytes
    // go into the check value as they are made: the next line may be the trailer.
    if (!lines_.inside_line() && !mail_.decoding()) {
      const FullLines run = full_lines(lines_.rest(), out + produced, (capacity - produced) / kLineBytes);
      if (run.lines > 0) {
        lines_.skip(run.text_bytes);
        mail_.passed();
        verifier_.add(out + produced, run.lines * kLineBytes);
        produced += run.lines * kLineBytes;
        continue;
      }
    }
    Line text;
    // The lines of a mail's base64 text part, at the line of the base64 where each ended.
    bool physical = false;
    if (mail_.next_line(text, physical)) {
      from_mail_ = !physical;
      const std::size_t made = line(text.text, text.cut, out + produced, physical);
      from_mail_ = false;
      verifier_.add(out + produced, made);
      produced += made;
      tell_other_text(false);
    } else if (lines_.next(text)) {
      if (const MailParts::Taken taken = mail_.take(text.text, text.cut);
          taken != MailParts::Taken::kAsItStands) {
        if (taken == MailParts::Taken::kTaken) ++line_;
        continue;
      }
      const std::size_t made = line(text.text, text.cut, out + produced);
      verifier_.add(out + produced, made);
      produced += made;
      tell_other_text(false);
    } else if (lines_.finished() && !input_read_) {
      if (mail_.finish()) continue;
      input_read_ = true;
      made_ = 0;
      end_of_input(out + produced);
      verifier_.add(out + produced, made_);
      produced += made_;
    } else {
      break;
    }
  }
  // Bytes decoded before an event belong to the section the event concerns: they go first.
  if (produced > 0) return {EventKind::kBytes, produced, line_, {}};
  if (later_count_ > 0) return hand_out_later(out);
  if (waiting_count_ > 0) return hand_out_waiting();
  return {input_read_ ? EventKind::kFinished : EventKind::kNeedInput, 0, line_, {}};
}

Event SectionDecoder::hand_out_later(char* out) {
  std::memcpy(out, later_bytes_.data(), later_count_);
  const Event event{EventKind::kBytes, later_count_, later_line_, {}};
  later_count_ = 0;
  return event;
}

Event SectionDecoder::hand_out_waiting() {
  const Event event = waiting_[waiting_from_++];
  if (--waiting_count_ == 0) waiting_from_ = 0;
  // The name a caller sees changes only when the start of the next section is handed out: the
  // reader may have read its header together with the end of the section before.
  if (event.kind == EventKind::kSectionStart) {
    name_.swap(read_name_);
    part_ = read_part_;
    start_waiting_ = false;
  }
  return event;
}

void SectionDecoder::emit(EventKind kind, std::size_t line, Fault fault) {
  waiting_[waiting_from_ + waiting_count_++] = {kind, 0, line, fault};
}

void SectionDecoder::other_text(std::size_t bits) {
  if (other_text_ || (other_told_at_ && *other_told_at_ == sections_)) return;
  Fault fault;
  fault.problem = Problem::kOtherEncoding;
  fault.line = line_ + 1 + lines_.lines_waiting();
  fault.detail = bits;
  other_text_ = fault;
  tell_other_text(false);
}

void SectionDecoder::tell_other_text(bool at_end) {
  if (!other_text_ || (!at_end && state_ != State::kOutside)) return;
  report(*other_text_);
  other_text_.reset();
  other_told_at_ = sections_;
}

void SectionDecoder::report(Problem problem, std::size_t line) {
  Fault fault;
  fault.problem = problem;
  fault.line = line;
  report(fault);
}

void SectionDecoder::report(const Fault& fault) {
  Fault told = fault;
  if (rewrapped_fault(told)) return;
  if (told.problem == Problem::kRewrapped) ++sections_;
  emit(EventKind::kFault, told.line, told);
}

void SectionDecoder::fail(Problem problem, std::size_t line, std::size_t detail, std::size_t width) {
  Fault fault;
  fault.problem = problem;
  fault.line = line;
  fault.detail = detail;
  fault.width = width;
  fail(fault);
}

void SectionDecoder::fail(const Fault& fault) {
  // The rest of the section, up to its end marker and its trailer, is no news.
  abandoned_ = state_ != State::kAfterEnd;
  trailer_may_follow_ = false;
  state_ = State::kOutside;
  ended_ = repairs_;
  Fault told = fault;
  if (!rewrapped_fault(told)) emit(EventKind::kFault, told.line, told);
}

void SectionDecoder::start_section(std::string_view text, std::string_view frame, bool bom, bool tagged,
                                   const std::optional<Announced>& announced) {
  read_name_.assign(text.substr(std::min(text.size(), kHeaderPrefix.size())));
  read_part_ = announced ? announced->part : PartPlace{};
  announced_ = announced.value_or(Announced{});
  header_line_ = line_;
  header_length_ = least_columns(text);
  ++sections_;
  state_ = State::kExpectBegin;
  repairs_ = Repairs{};
  std::copy(frame.begin(), frame.end(), repairs_.frame_text.begin());
  repairs_.frame_length = frame.size();
  repairs_.byte_order_mark = bom || (announced && announced->bom);
  repairs_.encoding = encoding_;
  repairs_.encoding_mark = encoding_mark_;
  repairs_.html_tags = tagged;
  repairs_.base64_part = from_mail_;
  // A name that quoted-printable wrote is undone where a trailer will check it.
  // (Into room of a name's size, which the name undone never exceeds.)
  if (announced && announced->check) {
    quoted_name_.resize(read_name_.size());
    if (const std::optional<std::string_view> name = quoted_printable_name(read_name_, quoted_name_.data())) {
      read_name_.assign(*name);
      repairs_.quoted_printable_name = true;
    }
  }
  rewrapped_ = false;
  last_fault_.reset();
  quoted_printable_.start();
  frame_order_.start();
  flowed_.start();
  rows_.start();
  other_byte_count_.reset();
  pending_line_ = 0;
  doubled_at_start_ = lines_.doubled_ends_before_line();
  cut_.start(header_length_);
  abandoned_ = trailer_may_follow_ = false;
  start_waiting_ = true;
  emit(EventKind::kSectionStart, line_);
  verifier_.start(read_name_, announced && announced->check, announced && announced->check_known);
  prelude_damaged_ = doomed_by_ != 0;
  if (doomed_by_ != 0) {
    const std::size_t damaged = doomed_by_;
    doomed_by_ = 0;
    fail(Problem::kBadEnvelope, damaged);
  }
}

std::size_t SectionDecoder::line(std::string_view text, bool cut, char* out, bool physical) {
  if (physical) ++line_;
  made_ = 0;
  // The markers of lines joined into this one show a re-wrapped text, should a fault follow.
  // (Only a line that holds a "+" can: body lines, the bulk of a text, are not searched.)
  if (!text.empty() && std::memchr(text.data(), kEnvelopeMark[0], text.size()) != nullptr) {
    std::string_view content = text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
    content.remove_prefix(std::min(frame_with_patch_mark(content), content.size()));
    content.remove_prefix(opening_tags_length(content));
    if (joined_marker(content)) {
      joined_line_ = line_;
      joined_header_ = is_header(content);
    }
  }
  if (print_stage(text, out)) return made_;
  if (flowed_stage(text, cut, out)) return made_;
  if (marker_stage(without_trailing_blanks(text), cut, out)) return made_;
  read(without_trailing_blanks(text), cut, out + made_, {});
  return made_;
}

bool SectionDecoder::flowed_stage(std::string_view text, bool cut, char* out) {
  if (!flowed_.holding() && (state_ != State::kBody || cut || repairs_.cut_width != 0 || cut_.holding() ||
                             quoted_printable_.shown() || quoted_printable_.holding()))
    return false;
  const std::string_view frame = repairs_.frame();
  if (!text.starts_with(frame)) {
    if (flowed_.holding()) release_flowed(out);
    return false;
  }
  std::string_view piece = text.substr(frame.size());
  // A piece that began with ">" or a blank was space-stuffed; no digit is a blank.
  if (piece.starts_with(' ')) piece.remove_prefix(1);
  if (!flowed_.holding()) {
    if (!FlowedJoiner::is_soft_broken(piece) || piece.starts_with(kEnvelopeMark)) return false;
    flowed_.add(piece);
    flowed_line_ = line_;
    return true;
  }
  if (piece.empty() || piece.starts_with(kEnvelopeMark) || !flowed_.fits(piece)) {
    release_flowed(out);
    return false;
  }
  const bool goes_on = FlowedJoiner::is_soft_broken(piece);
  const std::string_view joined = flowed_.add(piece);
  if (goes_on && joined.size() < kLineDigits) return true;
  flowed_.release();
  repairs_.flowed = true;
  std::copy(frame.begin(), frame.end(), flowed_room_.begin());
  std::copy(joined.begin(), joined.end(), flowed_room_.begin() + static_cast<std::ptrdiff_t>(frame.size()));
  read(std::string_view(flowed_room_.data(), frame.size() + joined.size()), false, out + made_, {});
  return true;
}

bool SectionDecoder::marker_stage(std::string_view text, bool cut, char* out) {
  const std::string_view frame = repairs_.frame();
  if (!rows_.holding()) {
    if (state_ != State::kBody || cut || repairs_.cut_width != 0 || cut_.holding() || flowed_.holding() ||
        quoted_printable_.shown() || quoted_printable_.holding() || !text.starts_with(frame) ||
        !MarkedRows::may_be_wrapped(text.substr(frame.size())))
      return false;
    rows_.add(text.substr(frame.size()));
    rows_line_ = line_;
    rows_joined_ = false;
    return true;
  }
  if (cut || !is_marked_row(text) || !rows_.fits(text.substr(1))) {
    release_rows(out);
    return false;
  }
  rows_joined_ = true;
  if (rows_.add(text.substr(1)).size() == kLineDigits) release_rows(out);
  return true;
}

void SectionDecoder::release_rows(char* out) {
  const std::string_view held = rows_.release();
  const std::string_view frame = repairs_.frame();
  repairs_.screen_markers = repairs_.screen_markers || rows_joined_;
  std::copy(frame.begin(), frame.end(), flowed_room_.begin());
  std::copy(held.begin(), held.end(), flowed_room_.begin() + static_cast<std::ptrdiff_t>(frame.size()));
  const std::size_t now = line_;
  // A line joined from rows is told at its last row; a row that stood alone at its own.
  if (!rows_joined_) line_ = rows_line_;
  read(std::string_view(flowed_room_.data(), frame.size() + held.size()), false, out + made_, {});
  line_ = now;
}

void SectionDecoder::release_flowed(char* out) {
  const std::string_view held = flowed_.release();
  const std::string_view frame = repairs_.frame();
  std::copy(frame.begin(), frame.end(), flowed_room_.begin());
  std::copy(held.begin(), held.end(), flowed_room_.begin() + static_cast<std::ptrdiff_t>(frame.size()));
  const std::size_t now = line_;
  line_ = flowed_line_;
  read(std::string_view(flowed_room_.data(), frame.size() + held.size()), false, out + made_, {});
  line_ = now;
}

bool SectionDecoder::print_stage(std::string_view& text, char* out) {
  const bool in_section = state_ != State::kOutside;
  // Inside a section, after its end marker, and between a prelude and its header.
  const bool paged = state_ == State::kExpectBegin || state_ == State::kBody ||
                     state_ == State::kAfterLastLine || state_ == State::kAfterEnd ||
                     (state_ == State::kOutside && envelope_.prelude_waits());
  const bool page_break = !text.empty() && text[0] == kFormFeed;
  // An empty line passed over before a page break, kept until the page's first line is read.
  std::size_t dropped = std::exchange(dropped_empty_line_, 0);
  if (empty_line_ != 0) {
    // An empty line waited for this one: before a page break it was pdftotext's, between the
    // pages (or the empty last body line, should the end marker follow); otherwise it is read
    // now, as it stands.
    const std::size_t empty = std::exchange(empty_line_, 0);
    if (page_break) {
      dropped = empty;
    } else {
      const std::size_t now = line_;
      line_ = empty;
      read({}, false, out + made_, {});
      line_ = now;
    }
  }
  if (paged && without_trailing_blanks(text).empty()) {
    // What the stages after this one hold goes first, as the empty line ends it.
    if (flowed_.holding()) release_flowed(out);
    if (rows_.holding()) release_rows(out);
    empty_line_ = line_;
    return true;
  }
  if (page_break && paged) {
    // A page break inside a section: its running header is passed over.
    text.remove_prefix(1);
    repairs_.page_breaks = true;
    if (is_running_header(without_trailing_blanks(text))) {
      dropped_empty_line_ = dropped;
      return true;
    }
  }
  dropped_empty_line_ = dropped;
  if (has_print_glyphs(text)) {
    std::string_view content = text.substr(frame_with_patch_mark(text));
    content.remove_prefix(opening_tags_length(content));
    // The header's name is the file's own: as it stands, held to the envelope's name check.
    if (!is_header(content)) {
      text = undo_print_glyphs(text, print_room_);
      if (in_section) repairs_.print_glyphs = true;
    }
  }
  return false;
}

void SectionDecoder::read(std::string_view text, bool cut, char* out, std::string_view inherited) {
  if (state_ == State::kExpectBegin || state_ == State::kBody || state_ == State::kAfterLastLine) {
    const std::size_t lead = frame_with_patch_mark(text);
    const std::string_view content = text.substr(std::min(lead, text.size()));
    const bool framable = inherited.size() + lead <= kMaxFrame;
    const bool header = framable && is_header(content);
    if (header || (framable && is_envelope_candidate(content))) {
      // A header, or the prelude before one, ends the section being read, unfinished, and starts
      // the next; a trailer there shows that the end marker was lost.
      settle();
      if (state_ == State::kExpectBegin) fail(Problem::kNoBegin, header_line_);
      if (state_ == State::kBody || state_ == State::kAfterLastLine)
        fail(header ? Problem::kHeaderInSection : Problem::kEnvelopeInSection, line_);
      // A line there that is no envelope line is most likely the end marker, damaged; a trailer
      // is the section's own, after its end marker was lost. Neither says more.
      if (!header) {
        const EnvelopeKind kind = read_envelope(content).kind;
        if (kind == EnvelopeKind::kDamaged || kind == EnvelopeKind::kTrailer) {
          abandoned_ = false;
          trailer_may_follow_ = kind == EnvelopeKind::kDamaged;
          return;
        }
      }
      return outside(text, cut, out, inherited, false);
    }
    return inside(text, cut, out);
  }
  // Outside a section, a byte-order mark comes off before the markers are looked for: an editor
  // writes one before the first line, and `cat notes.txt b.vim` puts b.vim's in the middle.
  const bool bom = text.starts_with(kByteOrderMark);
  if (bom) text.remove_prefix(kByteOrderMark.size());
  if (envelope_.gathering()) {
    // The next row of an envelope line that a pager wrapped and marked (screen_markers.h).
    if (is_marked_row(text) && inherited.empty()) {
      text.remove_prefix(1);
      repairs_.screen_markers = true;
    }
    const EnvelopeReader::Read read = envelope_.gather(text, inherited);
    if (read.kind != EnvelopeReader::Read::Kind::kBroken) return take_envelope(read);
    pieces_failed(read, text);
  }
  if (trailer_waits_) repair_line_after_trailer(text, inherited);
  if (state_ == State::kAfterEnd && after_end(text, inherited)) return;
  outside(text, cut, out, inherited, bom);
}

void SectionDecoder::repair_line_after_trailer(std::string_view text, std::string_view inherited) {
  trailer_waits_ = false;
  std::string_view content = text;
  const std::string_view frame = repairs_.frame();
  if (inherited.empty() && !frame.empty() && content.starts_with(frame)) content.remove_prefix(frame.size());
  if (repairs_.html_tags) content = without_closing_tags(content);
  // The repair data's first line carries the trailer's facts again: one made anew for other
  // bytes (or changed so that its own check holds) disagrees with it, and the bytes are not
  // those that the repair data encodes.
  if (const std::optional<RepairValues> values = read_repair_line(content);
      values && (values->size != waiting_trailer_.size || values->xxh128 != waiting_trailer_.xxh128 ||
                 values->name_check != waiting_trailer_.name_check)) {
    Fault fault;
    fault.problem = Problem::kCheckMismatch;
    fault.line = line_;
    return fail(fault);
  }
  end_with(&waiting_trailer_, waiting_trailer_line_);
}

void SectionDecoder::report_all(const FaultList& faults) {
  for (std::size_t i = 0; i < faults.count; ++i) report(faults.faults[i]);
}

void SectionDecoder::outside(std::string_view text, bool cut, char* out, std::string_view inherited,
                             bool bom) {
  const std::size_t lead = frame_with_patch_mark(text);
  const bool framable = inherited.size() + lead <= kMaxFrame;
  std::string_view content = text.substr(std::min(lead, text.size()));
  // A web page's source puts the tags of its block on the line of the text's first line, the
  // header or the prelude before it.
  bool tagged = false;
  if (const std::size_t tags = opening_tags_length(content); tags > 0 && framable) {
    const std::string_view rest = content.substr(tags);
    if (is_header(rest) || is_envelope_candidate(rest)) {
      content = rest;
      tagged = true;
      tagged_line_ = line_;
    }
  }
  std::array<char, kMaxFrame> frame_text{};
  std::size_t frame_length = 0;
  if (framable) {
    std::copy(inherited.begin(), inherited.end(), frame_text.begin());
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lead),
              frame_text.begin() + static_cast<std::ptrdiff_t>(inherited.size()));
    frame_length = inherited.size() + lead;
  }
  const std::string_view frame(frame_text.data(), frame_length);
  const bool header = framable && is_header(content);
  const bool begin = framable && content == kBeginLine;
  using Shape = EnvelopeReader::Shape;
  FaultList faults;
  const std::optional<Announced> announced = envelope_.line_outside(header  ? Shape::kHeader
                                                                    : begin ? Shape::kBegin
                                                                            : Shape::kOther,
                                                                    frame, faults);
  report_all(faults);
  if (header) {
    trailer_may_follow_ = false;
    // A header too long to hold a name that an encoder writes.
    if (cut) return fail(Problem::kNameTooLong, line_, kMaxNameLength);
    return start_section(content, frame, bom,
                         tagged || (announced && tagged_line_ != 0 && tagged_line_ + 1 == line_), announced);
  }
  if (begin) {
    trailer_may_follow_ = false;
    // The begin line of a section given up on is no news; any other stands where a header did.
    if (abandoned_) return;
    ++sections_;
    abandoned_ = true;
    return report(Problem::kBeginWithoutHeader, line_);
  }
  if (framable && content.starts_with(kEndLine)) {
    // The end marker of a section given up on, then perhaps its trailer; in a concatenation of
    // texts the next header (or prelude) follows it on its line, behind the same frame.
    trailer_may_follow_ = abandoned_;
    abandoned_ = false;
    std::string_view rest = content.substr(kEndLine.size());
    if (!rest.empty()) {
      const bool rest_bom = rest.starts_with(kByteOrderMark);
      if (rest_bom) rest.remove_prefix(kByteOrderMark.size());
      outside(rest, cut, out, frame, rest_bom);
    }
    return;
  }
  if (framable && is_envelope_candidate(content)) {
    // The closing tags of a web page's block stand after the text's last line: the repair data's
    // last one, when the section before, in tags, has repair data.
    if (repairs_.html_tags && sections_ > 0) content = without_closing_tags(content);
    const EnvelopeReader::Read read =
        envelope_.read(content, frame, bom, line_, EnvelopeReader::Place::kOutside);
    if (read.kind == EnvelopeReader::Read::Kind::kLine) take_envelope(read);
    return;
  }
  trailer_may_follow_ = false;
}

bool SectionDecoder::rewrapped_fault(Fault& fault) {
  switch (fault.problem) {
    case Problem::kBadEnvelope:
    case Problem::kBeginWithoutHeader:
    case Problem::kPreludeWithoutHeader:
    case Problem::kCheckWithoutSection:
    case Problem::kNoBegin:
    case Problem::kBadCharacter:
    case Problem::kBadLineLength:
    case Problem::kBadLastLine:
    case Problem::kBadTail:
    case Problem::kBadCutLine:
    case Problem::kEnvelopeInSection:
    case Problem::kHeaderInSection:
      break;
    default:
      return false;
  }
  // What a re-wrapped text shows after the fault that told it is no news; the first fault near
  // a line that held a marker after a blank is that fault.
  if (rewrapped_) return true;
  const std::size_t near = EnvelopePieces::kMaxPieces + 2;
  if (joined_line_ == 0 || fault.line + near < joined_line_ || fault.line > joined_line_ + near) return false;
  rewrapped_ = true;
  const std::size_t line = std::min(fault.line, joined_line_);
  fault = Fault{};
  fault.problem = Problem::kRewrapped;
  fault.line = line;
  fault.detail = joined_header_ ? 0 : 1;
  return false;
}

void SectionDecoder::take_envelope(const EnvelopeReader::Read& read) {
  if (read.kind == EnvelopeReader::Read::Kind::kGathering) return;
  const EnvelopeLine& envelope = read.line;
  if (read.place == EnvelopeReader::Place::kTrailer) {
    // The line after an end marker: the section's trailer, or one of a later version; a prelude
    // there is the next section's.
    // After a prelude that announced a check this version computes, any other line there (the
    // repair data's first line, say) shows that the trailer was lost: the section is never taken
    // unchecked. Without such a prelude a line of another kind may be a later version's trailer.
    if (envelope.kind == EnvelopeKind::kTrailer) {
      // A section with repair data ends at the line after its trailer, which repeats its facts.
      if (repair_prelude_line_ != 0 && repair_prelude_line_ + 1 == header_line_) {
        waiting_trailer_ = envelope;
        waiting_trailer_line_ = line_;
        trailer_waits_ = true;
        return;
      }
      return end_with(&envelope, line_);
    }
    if (!envelope.prelude_kind && !verifier_.announced_known())
      return end_with(nullptr, line_, read.first_line);
    end_with(nullptr, end_line_);
  }
  switch (envelope.kind) {
    case EnvelopeKind::kPrelude: {
      trailer_may_follow_ = abandoned_ = false;
      repair_prelude_line_ = envelope.repair > 0 ? read.first_line : 0;
      part_prelude_ = envelope.part;
      FaultList faults;
      envelope_.take_prelude(read, faults);
      return report_all(faults);
    }
    case EnvelopeKind::kTrailer:
      // The trailer of a section given up on is no news, after its end marker or without it; any
      // other checks nothing.
      if (!trailer_may_follow_ && !abandoned_) report(Problem::kCheckWithoutSection, read.first_line);
      trailer_may_follow_ = abandoned_ = false;
      return;
    case EnvelopeKind::kUnknown:
    case EnvelopeKind::kDamaged:
      // A line of a later version, outside the places this one reads: text outside sections.
      trailer_may_follow_ = false;
      return;
  }
}

bool SectionDecoder::after_end(std::string_view text, std::string_view inherited) {
  // The trailer stands behind the section's frame; a line without it is none.
  const std::string_view frame = repairs_.frame();
  std::string_view content = text;
  if (inherited.empty() && !frame.empty()) {
    if (!text.starts_with(frame)) {
      end_with(nullptr, end_line_);
      return false;
    }
    content.remove_prefix(frame.size());
  }
  // The closing tags of a web page's block stand after the text's last line.
  if (repairs_.html_tags) content = without_closing_tags(content);
  if (!is_envelope_candidate(content)) {
    end_with(nullptr, end_line_);
    return false;
  }
  const EnvelopeReader::Read read =
      envelope_.read(content, frame, false, line_, EnvelopeReader::Place::kTrailer);
  // A prelude there is the next section's: the line is read again outside the section.
  if (read.kind == EnvelopeReader::Read::Kind::kLine && read.line.prelude_kind) {
    end_with(nullptr, end_line_);
    return false;
  }
  take_envelope(read);
  return true;
}

void SectionDecoder::pieces_failed(const EnvelopeReader::Read& read, std::optional<std::string_view> next) {
  if (read.place == EnvelopeReader::Place::kTrailer) {
    // The section's trailer was damaged: the section fails.
    fail(Problem::kBadEnvelope, read.first_line);
    return;
  }
  // The trailer of a section given up on is no news, damaged or not.
  if (trailer_may_follow_ || abandoned_) {
    trailer_may_follow_ = abandoned_ = false;
    return;
  }
  if (next) {
    const std::string_view content = next->substr(std::min(frame_with_patch_mark(*next), next->size()));
    // A damaged header: the begin line's fault says so.
    if (content == kBeginLine) return;
    // A damaged prelude: its section is given up, as nothing says what it announced.
    if (is_header(content)) {
      doomed_by_ = read.first_line;
      return;
    }
  }
  report(Problem::kBadEnvelope, read.first_line);
}

bool SectionDecoder::choose_reading(const EnvelopeLine* trailer, std::size_t line, std::size_t unknown_line) {
  const std::size_t other_count = *other_byte_count_;
  other_byte_count_.reset();
  if (trailer == nullptr) {
    // Nothing to choose by: a section that announced its trailer fails without it, any other
    // (a classic one) cannot be read.
    if (unknown_line == 0 && verifier_.announced()) return true;
    fail(Problem::kAmbiguousQuotedPrintable, last_line_);
    return false;
  }
  Verifier literal = verifier_;
  literal.add(last_bytes_.data(), last_byte_count_);
  Verifier quoted = verifier_;
  quoted.add(other_bytes_.data(), other_count);
  const bool take_quoted = literal.against(*trailer, line) && !quoted.against(*trailer, line);
  // The reading that fails reports its fault as the literal one would.
  verifier_ = take_quoted ? quoted : literal;
  const char* bytes = take_quoted ? other_bytes_.data() : last_bytes_.data();
  later_count_ = take_quoted ? other_count : last_byte_count_;
  std::memcpy(later_bytes_.data(), bytes, later_count_);
  later_line_ = end_line_;
  repairs_.quoted_printable = repairs_.quoted_printable || take_quoted;
  return true;
}

void SectionDecoder::end_with(const EnvelopeLine* trailer, std::size_t line, std::size_t unknown_line) {
  if (other_byte_count_ && !choose_reading(trailer, line, unknown_line)) return;
  if (trailer != nullptr) {
    if (std::optional<Fault> fault = verifier_.against(*trailer, line)) return fail(*fault);
  } else if (unknown_line == 0 && verifier_.announced()) {
    return fail(Problem::kNoTrailer, end_line_);
  } else if (unknown_line == 0) {
    // A classic section whose name shows quoted-printable ("=XX" escapes of UTF-8 beyond ASCII,
    // which no other channel writes), whether its body showed it too or held no "=": with no check
    // to tell the name it stands for from a name with "=" in it, it is never taken as it stands.
    std::string undone(start_waiting_ ? read_name_ : name_);
    if (quoted_printable_name(undone, undone.data())) return fail(Problem::kQuotedName, header_line_);
  }
  state_ = State::kOutside;
  ended_ = repairs_;
  Event event{EventKind::kSectionEnd, 0, line, {}};
  event.check = trailer != nullptr  ? SectionCheck::kChecked
                : unknown_line != 0 ? SectionCheck::kUnknown
                                    : SectionCheck::kNotChecked;
  event.check_line = trailer != nullptr ? line : unknown_line;
  checked_xxh128_ = trailer != nullptr ? trailer->xxh128 : std::array<unsigned char, 16>{};
  waiting_[waiting_from_ + waiting_count_++] = event;
  // A section of a run taken for a quoted copy shows by its check whether it is one.
  if (trailer != nullptr) {
    FaultList faults;
    envelope_.section_ended(
        announced_, SectionRun::fingerprint(trailer->size, trailer->xxh128, trailer->name_check), faults);
    report_all(faults);
  }
}

void SectionDecoder::inside(std::string_view text, bool cut, char* out) {
  // The frame comes off first: a line without it belongs to no section of this frame.
  const std::string_view frame = repairs_.frame();
  std::string_view content = text;
  // (The rest of a line that quoted-printable broke after the frame stands without it.)
  if (const std::optional<std::string_view> rest =
          frame_order_.content(text, frame, state_ == State::kBody && quoted_printable_.holding())) {
    content = *rest;
    repairs_.soft_breaks_after_frame = frame_order_.unframed();
  } else if (text == without_trailing_blanks(frame)) {
    content = {};
  } else if (is_bare_quote(text, frame)) {
    content.remove_prefix(frame.size() - 1);
    repairs_.bare_quotes = true;
  } else {
    return fail(Problem::kNoFrame, line_);
  }
  // Nothing of the text stands before the end marker on its line, as no digit is "+"; what
  // follows it is outside the section, and in a concatenation of texts it is the next header,
  // or the next prelude.
  if (content.starts_with(kEndLine)) {
    // A soft line break before the end marker: the rest of the line it broke was lost. (Told
    // before the held first line is settled as the last body line.)
    if (state_ == State::kBody && quoted_printable_.holding())
      return fail(Problem::kBadQuotedPrintable, broken_line_);
    settle();
    end_marker(out);
    if (content.size() > kEndLine.size()) {
      std::array<char, kMaxFrame> copy{};
      std::copy(frame.begin(), frame.end(), copy.begin());
      read(content.substr(kEndLine.size()), cut, out + made_, std::string_view(copy.data(), frame.size()));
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
    case State::kAfterEnd:
      return;
    case State::kExpectBegin:
      if (content == kBeginLine || is_quoted_begin_line(content)) {
        state_ = State::kBody;
        previous_body_line_ = 0;
        return;
      }
      return fail(Problem::kNoBegin, header_line_);
    case State::kBody: {
      const std::size_t frame_length = text.size() - content.size();
      if (frame.ends_with("> ")) {
        const std::string_view shown = content;
        content = undo_flowed_quote(content, flowed_quote_room_);
        repairs_.flowed_quote = repairs_.flowed_quote || content.data() != shown.data();
      }
      BodyLine line = prepare_body_line(content, frame_length, undone_);
      // Quoted-printable only where the line as it stands cannot be a body line, or once the
      // section showed it.
      if (line.length > kLineDigits || quoted_printable_.holding() ||
          (quoted_printable_.shown() && content.find('=') != std::string_view::npos)) {
        const bool continued = quoted_printable_.holding();
        switch (const QuotedPrintable::Step step = quoted_printable_.body(content); step.kind) {
          case QuotedPrintable::Step::Kind::kAsItStands:
            break;
          case QuotedPrintable::Step::Kind::kHeld:
            if (!continued) broken_line_ = line_;
            return;
          case QuotedPrintable::Step::Kind::kLine:
            line = prepare_body_line(step.digits, frame_length, undone_);
            repairs_.quoted_printable = true;
            break;
          case QuotedPrintable::Step::Kind::kDamaged:
            // A line broken by soft line breaks is told at its first piece.
            return fail(Problem::kBadQuotedPrintable, continued ? broken_line_ : line_);
        }
      }
      repairs_.character_references = repairs_.character_references || line.undone;
      repairs_.space_stuffing = repairs_.space_stuffing || line.stuffed;
      if (pending_line_ != 0) {
        // Another body line: the line that waited was a full one.
        std::memcpy(out, pending_bytes_.data(), kLineBytes);
        made_ += kLineBytes;
        previous_body_line_ = pending_line_;
        pending_line_ = 0;
        out += kLineBytes;
      }
      return body(line, out);
    }
    case State::kAfterLastLine:
      if (repairs_.cut_width != 0)
        return fail(Problem::kBadCutLine, last_line_, last_length_, repairs_.cut_width);
      return fail(Problem::kBadLineLength, last_line_, last_length_);
  }
}

void SectionDecoder::end_marker(char* out) {
  switch (state_) {
    case State::kOutside:
    case State::kAfterEnd:
      return;
    case State::kExpectBegin:
      return fail(Problem::kNoBegin, header_line_);
    case State::kBody:
      if (pending_line_ != 0) return quoted_last_line(out);
      if (const std::optional<CutJoiner::Step> last = cut_.pending_last()) {
        // The last body line came in whole pieces of the cut.
        joined_last_line(*last, 0);
        if (state_ == State::kAfterLastLine) end_section(out);
        return;
      }
      if (dropped_empty_line_ != 0) {
        // The empty line before the page break was the empty last body line (print.h): a page
        // break of pdftotext -layout comes without an empty line of its own.
        last_byte_count_ = last_length_ = 0;
        last_line_ = dropped_empty_line_;
        other_byte_count_.reset();
        state_ = State::kAfterLastLine;
        return end_section(out);
      }
      // The last body line is never 68 characters: a multiple of 51 bytes ends in an empty line.
      if (previous_body_line_ == 0) return fail(Problem::kNoBody, line_);
      return fail(Problem::kBadLastLine, previous_body_line_, kLineDigits);
    case State::kAfterLastLine:
      if (last_fault_) return fail(*last_fault_);
      return end_section(out);
  }
}

void SectionDecoder::end_section(char* out) {
  // The bytes go out now; the section's end waits for the next line, which may be its trailer.
  // A last line that reads two ways waits for the trailer to choose.
  if (!other_byte_count_) {
    std::memcpy(out, last_bytes_.data(), last_byte_count_);
    made_ += last_byte_count_;
  }
  if (lines_.doubled_ends_before_line() != doubled_at_start_) repairs_.terminal_line_ends = true;
  state_ = State::kAfterEnd;
  end_line_ = line_;
}

void SectionDecoder::body(const BodyLine& line, char* out) {
  const CutJoiner::Step step = cut_.body(line, line_, previous_body_line_ == 0);
  repairs_.cut_width = cut_.width();
  switch (step.kind) {
    case CutJoiner::Step::Kind::kAsItStands:
      return body_line(line, out);
    case CutJoiner::Step::Kind::kWait:
      return;
    case CutJoiner::Step::Kind::kFullLine:
      // The pieces were checked one by one.
      decode_groups(step.digits.data(), kLineDigits / 4, out);
      made_ += kLineBytes;
      previous_body_line_ = line_;
      return;
    case CutJoiner::Step::Kind::kLastLine:
      return joined_last_line(step, line.length);
    case CutJoiner::Step::Kind::kHeldLast:
    case CutJoiner::Step::Kind::kFault:
      return fail(step.fault.value_or(Fault{}));
  }
}

void SectionDecoder::body_line(const BodyLine& line, char* out) {
  const std::string_view text = line.digits;
  if (line.length > kLineDigits) {
    // A character beyond ASCII (a U+FFFD that stands for a code unit of UTF-16 that is no
    // character, say) takes more than one byte: a line of 68 characters that holds one is too long
    // only in bytes, and the character is the damage.
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const auto characters =
        line.length - static_cast<std::size_t>(std::count_if(text.begin(), text.end(), continuation));
    if (characters <= kLineDigits && text.size() == line.length)
      return fail(Problem::kBadCharacter, line_, physical_column(line, first_bad_column(text)));
    return fail(Problem::kBadLineLength, line_, line.length);
  }
  if (text.size() == kLineDigits) {
    // A full line: 17 groups straight into the caller's buffer.
    if (best_kernels().decode_lines(text.data(), kLineDigits, 1, out) != 1)
      return fail(Problem::kBadCharacter, line_, physical_column(line, first_bad_column(text)));
    if (may_be_quoted_last_line(text)) {
      // Its bytes wait for the next line to tell whether it was full.
      std::memcpy(pending_bytes_.data(), out, kLineBytes);
      std::copy(text.begin(), text.end(), pending_digits_.begin());
      pending_line_ = line_;
      return;
    }
    previous_body_line_ = line_;
    made_ += kLineBytes;
    return;
  }
  Decoded decoded = decode_line(text, last_bytes_.data());
  if (decoded.fault && !take_other_reading(text)) {
    const Fault& fault = *decoded.fault;
    return fail(fault.problem, line_,
                fault.problem == Problem::kBadCharacter ? physical_column(line, fault.detail) : fault.detail);
  }
  if (!decoded.fault) {
    last_byte_count_ = decoded.bytes;
    keep_other_reading(text);
  }
  last_length_ = text.size();
  last_line_ = line_;
  state_ = State::kAfterLastLine;
}

bool SectionDecoder::may_be_quoted_last_line(std::string_view digits) {
  if (quoted_printable_.shown() || repairs_.cut_width != 0 || !may_hold_quoted_printable(digits))
    return false;
  std::size_t depth = 0;
  return quoted_reading(digits, other_bytes_.data(), 0, &depth).has_value() && depth == 1;
}

void SectionDecoder::quoted_last_line(char* out) {
  // As it stands, no last body line is 68 digits long: the line was quoted-printable's.
  const std::optional<std::string_view> undone =
      undo_quoted_printable({pending_digits_.data(), pending_digits_.size()}, other_digits_);
  const Decoded decoded = decode_line(undone.value_or(std::string_view()), last_bytes_.data());
  last_byte_count_ = decoded.bytes;
  last_length_ = undone ? undone->size() : 0;
  last_line_ = pending_line_;
  pending_line_ = 0;
  repairs_.quoted_printable = true;
  // Undone more than once it may decode too: the line reads two ways.
  other_byte_count_ =
      quoted_reading({pending_digits_.data(), pending_digits_.size()}, other_bytes_.data(), 1);
  state_ = State::kAfterLastLine;
  end_section(out);
}

std::optional<std::size_t> SectionDecoder::quoted_reading(std::string_view digits, char* out,
                                                          std::size_t after, std::size_t* depth) {
  if (quoted_printable_.shown()) return std::nullopt;
  // Undone once, or more: a mail of a mail (quoted_readings.h).
  QuotedReadings readings;
  readings.start(digits);
  while (const std::optional<std::string_view> reading = readings.next()) {
    if (readings.depth() <= after) continue;
    if (const Decoded decoded = decode_line(*reading, out); !decoded.fault) {
      if (depth != nullptr) *depth = readings.depth();
      return decoded.bytes;
    }
  }
  return std::nullopt;
}

bool SectionDecoder::take_other_reading(std::string_view digits) {
  std::size_t depth = 0;
  const std::optional<std::size_t> bytes = quoted_reading(digits, last_bytes_.data(), 0, &depth);
  if (!bytes) return false;
  last_byte_count_ = *bytes;
  repairs_.quoted_printable = true;
  // A deeper reading that decodes too makes the line one that reads two ways.
  other_byte_count_ = quoted_reading(digits, other_bytes_.data(), depth);
  return true;
}

void SectionDecoder::keep_other_reading(std::string_view digits) {
  other_byte_count_ = quoted_reading(digits, other_bytes_.data());
}

void SectionDecoder::joined_last_line(const CutJoiner::Step& step, std::size_t piece_length) {
  Decoded decoded = decode_line(step.digits, last_bytes_.data());
  last_fault_.reset();
  if (decoded.fault) {
    Fault fault = *decoded.fault;
    fault.line = step.line;
    // At the end marker the joined line is the last body line and its fault is the one to tell.
    // A short piece may instead be a piece that lost characters on the way: the line after it
    // tells which, as a body line after it is the fault of a short piece.
    if (piece_length == 0) return fail(fault);
    last_fault_ = fault;
  }
  last_byte_count_ = decoded.bytes;
  last_length_ = piece_length;
  last_line_ = step.line;
  state_ = State::kAfterLastLine;
}

void SectionDecoder::settle() {
  if (state_ != State::kBody) return;
  const CutJoiner::Step step = cut_.settle();
  if (step.kind == CutJoiner::Step::Kind::kFault) return fail(step.fault.value_or(Fault{}));
  if (step.kind != CutJoiner::Step::Kind::kHeldLast) return;
  // The held first line was the last body line.
  if (step.fault && !take_other_reading(step.digits)) return fail(*step.fault);
  if (!step.fault) {
    std::copy(step.bytes.begin(), step.bytes.end(), last_bytes_.begin());
    last_byte_count_ = step.bytes.size();
    keep_other_reading(step.digits);
  }
  last_length_ = step.length;
  last_line_ = step.line;
  state_ = State::kAfterLastLine;
}

SectionDecoder::FullLines SectionDecoder::full_lines(std::string_view text, char* out,
                                                     std::size_t max_lines) {
  // Only lines that stand as they are: no frame to take off, no cut to join, no quoted-printable.
  if (state_ != State::kBody || cut_.holding() || flowed_.holding() || rows_.holding() || empty_line_ != 0 ||
      repairs_.frame_length != 0 || repairs_.cut_width != 0 || pending_line_ != 0 ||
      quoted_printable_.shown() || text.size() < kLineDigits + 3)
    return {};
  // The first line's end sets the stride. A CR is a line end of its own only when neither an LF
  // nor CR LF (a terminal log's CR CR LF) follows.
  const char* const text_end = text.data() + text.size();
  const char* const first_end = text.data() + kLineDigits;
  const std::size_t end_length = line_end_length(first_end, text_end);
  if (end_length == 0) return {};
  const std::size_t stride = kLineDigits + end_length;
  // Each line end, and the bytes after a CR that decide what it is, must be in text.
  const std::size_t whole = text.size() < kLineDigits + 3 ? 0 : (text.size() - kLineDigits - 3) / stride + 1;
  const std::size_t most = std::min(max_lines, whole);
  const char* line_end = first_end;
  std::size_t lines = 0;
  // One loop for each kind of line end, so that each looks at the bytes it needs.
  if (end_length == 2) {
    while (lines < most && line_end[0] == '\r' && line_end[1] == '\n') ++lines, line_end += stride;
  } else if (end_length == 3) {
    while (lines < most && line_end[0] == '\r' && line_end[1] == '\r' && line_end[2] == '\n')
      ++lines, line_end += stride;
  } else if (*first_end == '\n') {
    while (lines < most && line_end[0] == '\n') ++lines, line_end += stride;
  } else {
    while (lines < most && line_end_length(line_end, text_end) == 1 && line_end[0] == '\r')
      ++lines, line_end += stride;
  }
  // The last line of the run may be the last body line of a quoted-printable mail (66 digits and
  // one "=3D"): the line after it decides, so it is read by itself.
  if (lines > 0 &&
      may_hold_quoted_printable(std::string_view(text.data() + (lines - 1) * stride, kLineDigits)))
    --lines;
  lines = best_kernels().decode_lines(text.data(), stride, lines, out);
  if (lines == 0) return {};
  if (end_length == 3) repairs_.terminal_line_ends = true;
  line_ += lines;
  previous_body_line_ = line_;
  return {lines * stride, lines};
}

void SectionDecoder::end_of_input(char* out) {
  if (empty_line_ != 0) {
    const std::size_t now = line_;
    line_ = std::exchange(empty_line_, 0);
    read({}, false, out + made_, {});
    line_ = now;
  }
  if (flowed_.holding()) release_flowed(out);
  if (rows_.holding()) release_rows(out);
  settle();
  if (envelope_.gathering()) pieces_failed(envelope_.broken(), std::nullopt);
  if (std::exchange(trailer_waits_, false)) end_with(&waiting_trailer_, waiting_trailer_line_);
  if (state_ == State::kAfterEnd) end_with(nullptr, end_line_);
  FaultList faults;
  envelope_.end_of_input(line_, faults);
  report_all(faults);
  switch (state_) {
    case State::kOutside:
    case State::kAfterEnd:
      // The fault concerns the whole input, not a line of it; a text in another encoding said
      // why none was read.
      tell_other_text(true);
      if (sections_ == 0 && !other_told_at_) report(Problem::kNoSection, 0);
      break;
    case State::kExpectBegin:
      fail(Problem::kNoBegin, header_line_);
      break;
    case State::kBody:
    case State::kAfterLastLine:
      fail(Problem::kCutShort, line_);
      break;
  }
  tell_other_text(true);
}

}  // namespace vimbro::detail
