// The channel stages for the Repairer's lines: the decoder's own, applied line by line.
#include "channels/repair_channel.h"

#include <algorithm>
#include <utility>

#include "channels/flowed.h"
#include "channels/patch.h"
#include "channels/print.h"
#include "channels/screen_markers.h"

namespace vimbro::detail {

namespace {

// The narrowest cut undone (envelope.h's EnvelopePieces joins the longest line cut at it).
constexpr std::size_t kNarrowestCut = 13;

// Whether text, a line behind frame "X> ", is quoted with "X>" alone before a line that begins
// with ">", as some mail programs quote such lines.
bool is_bare_quote(std::string_view text, std::string_view frame) {
  return frame.size() >= 2 && frame.ends_with("> ") && text.size() >= frame.size() &&
         text.starts_with(frame.substr(0, frame.size() - 1)) && text[frame.size() - 1] == '>';
}

// Whether an envelope line reads whole: its own check holds (a line of repair data's envelope
// too).
bool reads(std::string_view content) {
  return read_envelope(content).kind != EnvelopeKind::kDamaged || read_repair_line(content).has_value();
}

}  // namespace

void RepairChannel::open() {
  open_ = true;
  empty_waits_ = false;
  frame_ = marker_frame_;
  quoted_printable_.start();
  frame_order_.start();
  flowed_.start();
  rows_.start();
  width_ = 0;
  first_digits_ = true;
  holding_ = short_waiting_ = false;
  joined_length_ = pieces_ = 0;
  gathered_.clear();
}

void RepairChannel::line(std::string_view text, bool too_long, const Output& out) {
  // A mail's base64 text part: its lines in the place of the base64 (mail_parts.h).
  if (mail_.take(text, too_long) == MailParts::Taken::kAsItStands) return read_line(text, too_long, out);
  mail_lines(out);
}

void RepairChannel::mail_lines(const Output& out) {
  Line decoded;
  bool physical = false;
  while (mail_.next_line(decoded, physical)) read_line(decoded.text, decoded.cut, out);
}

void RepairChannel::read_line(std::string_view text, bool too_long, const Output& out) {
  // A printed text (print.h): an empty line waits for the next, which shows whether it stood
  // before a page break (pdftotext's, passed over) or is read as it stands; a page's running
  // header inside a section is passed over; the glyphs of a printer are mapped back but in a
  // header's name.
  if (std::exchange(empty_waits_, false) && !text.starts_with(kFormFeed)) {
    handing_on_ = true;
    this->read_line({}, false, out);
  }
  if (open_ && !handing_on_ && without_trailing_blanks(text).empty()) {
    if (flowed_.holding()) release_flowed(out);
    if (rows_.holding()) release_rows(out);
    empty_waits_ = true;
    return;
  }
  if (open_ && text.starts_with(kFormFeed)) {
    text.remove_prefix(1);
    if (is_running_header(without_trailing_blanks(text))) return;
  }
  if (has_print_glyphs(text)) {
    std::string_view content = text.substr(frame_with_patch_mark(text));
    content.remove_prefix(opening_tags_length(content));
    if (!is_header(content)) text = undo_print_glyphs(text, print_room_);
  }
  // A line that the flowed or the screen-marker stage hands on goes through neither again.
  const bool joined = std::exchange(handing_on_, false);
  if (!joined && flowed_stage(text, too_long, out)) return;
  text = without_trailing_blanks(text);
  if (!joined && marker_stage(text, too_long, out)) return;
  // The next row of an envelope line that a pager wrapped and marked (screen_markers.h).
  if (!gathered_.empty() && frame_.empty() && is_marked_row(text)) text.remove_prefix(1);
  if (!open_) {
    // Outside a section with repair data only its prelude matters: behind a frame, a byte-order
    // mark and the tags of a web page's block; in pieces, when a channel cut it.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (!gathered_.empty()) {
      const std::string_view piece =
          text.starts_with(marker_frame_) ? text.substr(marker_frame_.size()) : text;
      if (envelope_.takes(piece)) {
        gathered_.emplace_back(piece);
        if (envelope_.add(piece).kind != EnvelopeKind::kDamaged) {
          const std::string joined(envelope_.joined());
          gathered_.clear();
          out.take(Kind::kMarker, joined);
          return;
        }
        if (gathered_.size() < EnvelopePieces::kMaxPieces) return;
      }
      // No pieces: the first line was a damaged envelope line, handed out again as it stands now
      // that nothing is gathered (a damaged prelude, which a section with repair data may follow).
      const std::string first = gathered_.front();
      gathered_.clear();
      out.take(Kind::kMarker, first);
    }
    const std::size_t lead = std::min(frame_with_patch_mark(text), text.size());
    std::string_view content = text.substr(lead);
    content.remove_prefix(opening_tags_length(content));
    if (!content.starts_with(kEnvelopeMark)) return;
    marker_frame_.assign(text.substr(0, std::min(lead, kMaxFrame)));
    content = without_closing_tags(content);
    if (is_envelope_candidate(content) && !reads(content)) {
      envelope_.start(content);
      gathered_.assign(1, std::string(content));
    }
    out.take(Kind::kMarker, content);
    return;
  }
  if (too_long) {
    pieces_failed(out);
    settle_short(false, out);
    out.take(Kind::kDamaged, {});
    return;
  }
  // The frame comes off; a line without it is damage, unless it starts another text.
  std::string_view content = text;
  // (The rest of a line that quoted-printable broke after the frame stands without it.)
  const bool after_soft_break =
      quoted_printable_.holding() || (!gathered_.empty() && gathered_.back().ends_with('='));
  if (const std::optional<std::string_view> rest = frame_order_.content(text, frame_, after_soft_break)) {
    content = *rest;
  } else if (text == without_trailing_blanks(frame_)) {
    content = {};
  } else if (is_bare_quote(text, frame_)) {
    content.remove_prefix(frame_.size() - 1);
  } else {
    const std::string_view own = text.substr(std::min(frame_with_patch_mark(text), text.size()));
    if (own.starts_with(kEnvelopeMark)) {
      marker_frame_.assign(text.substr(0, text.size() - own.size()));
      return marker(own, out);
    }
    pieces_failed(out);
    settle_short(false, out);
    out.take(Kind::kDamaged, {});
    return;
  }
  if (content.starts_with(kEnvelopeMark)) return marker(content, out);
  if (!gathered_.empty()) {
    // The next piece of an envelope line, or the line after pieces that were none.
    gathered_.emplace_back(content);
    if (envelope_.takes(content) && envelope_.add(content).kind != EnvelopeKind::kDamaged) {
      const std::string joined(envelope_.joined());
      gathered_.clear();
      settle_short(false, out);
      out.take(Kind::kMarker, joined);
      return;
    }
    if (envelope_.takes(content) && gathered_.size() < EnvelopePieces::kMaxPieces) return;
    pieces_failed(out);
    return;
  }
  // A flowed reader's "> " before a ">" of the text (flowed.h).
  if (frame_.ends_with("> ")) content = undo_flowed_quote(content, flowed_quote_room_);
  digits(content, out);
}

void RepairChannel::marker(std::string_view content, const Output& out) {
  pieces_failed(out);
  content = without_closing_tags(content);
  settle_short(content.starts_with(kEndLine), out);
  // An envelope line cut at a width or broken by a soft line break: its pieces follow.
  // (Every such line that does not read may be the first piece: lines that are no pieces end the
  // gathering and are read again as they stand.)
  if (is_envelope_candidate(content) && !reads(content)) {
    envelope_.start(content);
    gathered_.assign(1, std::string(content));
    return;
  }
  out.take(Kind::kMarker, content);
}

void RepairChannel::pieces_failed(const Output& out) {
  if (gathered_.empty()) return;
  std::vector<std::string> lines;
  lines.swap(gathered_);
  out.take(Kind::kMarker, lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with(kEnvelopeMark))
      marker(lines[i], out);
    else
      digits(lines[i], out);
  }
}

void RepairChannel::digits(std::string_view content, const Output& out) {
  // A raw mail's quoted-printable: where the line as it stands (its references undone) cannot be
  // one of digits, or once the section showed it.
  if (prepare_body_line(content, 0, undone_).length > kLineDigits || quoted_printable_.holding() ||
      (quoted_printable_.shown() && content.find('=') != std::string_view::npos)) {
    const QuotedPrintable::Step step = quoted_printable_.body(content);
    switch (step.kind) {
      case QuotedPrintable::Step::Kind::kAsItStands:
        break;
      case QuotedPrintable::Step::Kind::kHeld:
        return;
      case QuotedPrintable::Step::Kind::kLine:
        content = step.digits;
        break;
      case QuotedPrintable::Step::Kind::kDamaged:
        settle_short(false, out);
        out.take(Kind::kDamaged, {});
        return;
    }
  }
  const BodyLine body = prepare_body_line(content, 0, undone_);
  joined_digits(body.digits, out);
}

// A line of digits handed on as it stands: a whole one at once, a shorter one held until the next
// line tells whether it is the last body line.
void RepairChannel::whole_or_short(std::string_view digits, const Output& out) {
  if (digits.size() < kLineDigits) {
    short_.assign(digits);
    short_waiting_ = true;
    return;
  }
  out.take(Kind::kDigits, digits);
}

void RepairChannel::joined_digits(std::string_view digits, const Output& out) {
  settle_short(false, out);
  const std::size_t length = digits.size();
  if (width_ == 0) {
    // The first line of digits, shorter than 68, may be the first piece of a cut line: the next
    // shows it (its second piece is as long, or the rest of 68).
    if (holding_) {
      holding_ = false;
      const std::size_t first = held_.size();
      const std::size_t second = 2 * first <= kLineDigits ? first : kLineDigits - first;
      if (length == second) {
        width_ = first;
        std::copy(held_.begin(), held_.end(), joined_.begin());
        joined_length_ = first;
        pieces_ = 1;
      } else {
        // No cut: the held line is judged as it stands, and so is this one.
        short_ = held_;
        short_waiting_ = true;
        settle_short(false, out);
        whole_or_short(digits, out);
        return;
      }
    } else {
      const bool first = std::exchange(first_digits_, false);
      if (first && length < kLineDigits && length >= kNarrowestCut) {
        held_.assign(digits);
        holding_ = true;
        return;
      }
      whole_or_short(digits, out);
      return;
    }
  }
  // Pieces of width_ and a last of the rest of 68.
  const std::size_t expected =
      (pieces_ + 1) * width_ <= kLineDigits ? width_ : kLineDigits - pieces_ * width_;
  if (length > expected) {
    // A piece that does not fit: the line being joined lost one; this one may start the next.
    if (joined_length_ > 0) out.take(Kind::kDamaged, {});
    joined_length_ = pieces_ = 0;
    if (length != width_) {
      out.take(Kind::kDamaged, {});
      return;
    }
  }
  std::copy(digits.begin(), digits.end(), joined_.begin() + static_cast<std::ptrdiff_t>(joined_length_));
  joined_length_ += length;
  if (length == expected) {
    ++pieces_;
    if (joined_length_ < kLineDigits) return;
    out.take(Kind::kDigits, {joined_.data(), joined_length_});
    joined_length_ = pieces_ = 0;
    return;
  }
  // Shorter: the last body line ends here, or a piece of this line was lost.
  short_.assign(joined_.data(), joined_length_);
  short_waiting_ = true;
  joined_length_ = pieces_ = 0;
}

void RepairChannel::settle_short(bool end_marker_follows, const Output& out) {
  if (holding_ && end_marker_follows) {
    // The held first line was the last body line.
    holding_ = false;
    out.take(Kind::kDigits, held_);
  }
  if (end_marker_follows && joined_length_ > 0) {
    // A last body line that ended in a whole piece.
    out.take(Kind::kDigits, {joined_.data(), joined_length_});
    joined_length_ = pieces_ = 0;
  }
  if (!short_waiting_) return;
  short_waiting_ = false;
  // A short line is the last body line only right before the end marker.
  if (end_marker_follows)
    out.take(Kind::kDigits, short_);
  else
    out.take(Kind::kDamaged, {});
}

bool RepairChannel::flowed_stage(std::string_view text, bool too_long, const Output& out) {
  // As the section reader joins them (flowed.h): inside a section's body, no cut shown, nothing
  // gathered.
  if (!flowed_.holding() && (!open_ || too_long || width_ != 0 || !gathered_.empty() ||
                             quoted_printable_.shown() || quoted_printable_.holding()))
    return false;
  if (!text.starts_with(frame_)) {
    if (flowed_.holding()) release_flowed(out);
    return false;
  }
  std::string_view piece = text.substr(frame_.size());
  if (piece.starts_with(' ')) piece.remove_prefix(1);
  if (!flowed_.holding()) {
    if (!FlowedJoiner::is_soft_broken(piece) || piece.starts_with(kEnvelopeMark)) return false;
    flowed_.add(piece);
    return true;
  }
  if (too_long || piece.empty() || piece.starts_with(kEnvelopeMark) || !flowed_.fits(piece)) {
    release_flowed(out);
    return false;
  }
  const bool goes_on = FlowedJoiner::is_soft_broken(piece);
  const std::string_view joined = flowed_.add(piece);
  if (goes_on && joined.size() < kLineDigits) return true;
  flowed_.release();
  const std::string line = frame_ + std::string(joined);
  handing_on_ = true;
  this->read_line(line, false, out);
  return true;
}

bool RepairChannel::marker_stage(std::string_view text, bool too_long, const Output& out) {
  if (!rows_.holding()) {
    if (!open_ || too_long || width_ != 0 || holding_ || !gathered_.empty() || flowed_.holding() ||
        quoted_printable_.shown() || quoted_printable_.holding() || !text.starts_with(frame_) ||
        !MarkedRows::may_be_wrapped(text.substr(frame_.size())))
      return false;
    rows_.add(text.substr(frame_.size()));
    return true;
  }
  if (too_long || !is_marked_row(text) || !rows_.fits(text.substr(1))) {
    release_rows(out);
    return false;
  }
  if (rows_.add(text.substr(1)).size() == kLineDigits) release_rows(out);
  return true;
}

void RepairChannel::release_rows(const Output& out) {
  const std::string line = frame_ + std::string(rows_.release());
  handing_on_ = true;
  this->read_line(line, false, out);
}

void RepairChannel::release_flowed(const Output& out) {
  const std::string line = frame_ + std::string(flowed_.release());
  handing_on_ = true;
  this->read_line(line, false, out);
}

void RepairChannel::finish(const Output& out) {
  if (mail_.finish()) mail_lines(out);
  if (std::exchange(empty_waits_, false)) {
    handing_on_ = true;
    read_line({}, false, out);
  }
  if (flowed_.holding()) release_flowed(out);
  if (rows_.holding()) release_rows(out);
  pieces_failed(out);
  if (holding_) {
    holding_ = false;
    out.take(Kind::kDigits, held_);
  }
  if (joined_length_ > 0) {
    out.take(Kind::kDamaged, {});
    joined_length_ = pieces_ = 0;
  }
  settle_short(false, out);
}

}  // namespace vimbro::detail
