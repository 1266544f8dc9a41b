// The line reader: line ends found by one look for the common line and by remembered searches
// for the rest; the start of a line that a piece leaves unfinished waits in the carry.
#include "channels/lines.h"

#include <cstring>

#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

// The length of a full body line, the line met most often.
constexpr auto kCommonLength = static_cast<std::ptrdiff_t>(kLineDigits);

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Whether the kCommonLength bytes from at hold a CR or an LF. Written as four blocks of 16 and
// one that overlaps the last of them, so that compilers turn each block into vector compares
// where the target has them.
bool holds_line_end(const char* at) {
  static_assert(kCommonLength > 48 && kCommonLength <= 64 + 16);
  unsigned char found = 0;
  for (std::ptrdiff_t i = 0; i < 64; ++i) found |= static_cast<unsigned char>(is_line_end(at[i]));
  for (std::ptrdiff_t i = kCommonLength - 16; i < kCommonLength; ++i)
    found |= static_cast<unsigned char>(is_line_end(at[i]));
  return found != 0;
}

const char* find(const char* from, const char* end, char c) {
  const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace

LineReader::LineReader() { carry_.reserve(kMaxLine); }

void LineReader::feed(std::string_view piece) {
  at_ = piece.data();
  end_ = at_ + piece.size();
  next_cr_ = next_lf_ = nullptr;
  if (at_ == end_) return;
  if (after_cr_) {
    after_cr_ = false;
    after_line_end_cr();
  }
  while (after_cr_cr_ && at_ != end_) {
    after_cr_cr_ = false;
    if (*at_ == '\n') {
      ++at_;
      ++doubled_ends_;
      break;
    }
    // The CR taken ended an empty line of its own, and what follows it is looked at again.
    ++owed_empty_;
    after_line_end_cr();
  }
}

void LineReader::after_line_end_cr() {
  if (at_ == end_) {
    after_cr_ = true;
  } else if (*at_ == '\n') {
    ++at_;
  } else if (*at_ == '\r') {
    // A terminal's log turns CR LF into CR CR LF: one line end, as a lone CR followed by CR LF
    // would be an empty line that no text holds.
    if (at_ + 1 == end_) {
      ++at_;
      after_cr_cr_ = true;
    } else if (at_[1] == '\n') {
      at_ += 2;
      ++doubled_ends_;
    }
  }
}

void LineReader::reset() {
  at_ = end_ = next_cr_ = next_lf_ = nullptr;
  carry_.clear();
  carry_delivered_ = after_cr_ = after_cr_cr_ = cut_ = finished_ = false;
  owed_empty_ = doubled_ends_ = doubled_before_line_ = 0;
}

bool LineReader::next(Line& line) {
  // Every line end before the line handed out now is known by the time it is handed out; its own
  // may not be yet (a CR that ends a piece).
  doubled_before_line_ = doubled_ends_;
  if (carry_delivered_) {
    carry_.clear();
    cut_ = false;
    carry_delivered_ = false;
  }
  if (after_cr_cr_ && finished_ && at_ == end_) {
    after_cr_cr_ = false;
    ++owed_empty_;
  }
  if (owed_empty_ > 0) {
    --owed_empty_;
    line = {};
    return true;
  }
  if (at_ == end_) {
    if (!finished_ || (carry_.empty() && !cut_)) return false;
    line = {std::string_view(carry_.data(), carry_.size()), cut_};
    carry_delivered_ = true;
    after_cr_ = false;
    return true;
  }
  const char* line_end;
  if (end_ - at_ > kCommonLength && is_line_end(at_[kCommonLength]) && !holds_line_end(at_)) {
    // A full body line, told by one look at its end and a check of its bytes.
    line_end = at_ + kCommonLength;
  } else {
    // The next CR and LF are remembered, so a text with only one kind of line end is not
    // searched to its end once per line.
    if (!next_cr_ || next_cr_ < at_) next_cr_ = find(at_, end_, '\r');
    if (!next_lf_ || next_lf_ < at_) next_lf_ = find(at_, end_, '\n');
    line_end = next_cr_ < next_lf_ ? next_cr_ : next_lf_;
  }
  if (line_end == end_) {
    keep(at_, end_);
    at_ = end_;
    return next(line);
  }
  line = deliver(at_, line_end);
  at_ = line_end + 1;
  if (*line_end == '\r') after_line_end_cr();
  return true;
}

// Keeps the start of an unfinished line, at most kMaxLine bytes of it. Blanks and tabs beyond
// that may still be the line's trailing blanks, which do not count: the line is cut only when
// something else follows them.
void LineReader::keep(const char* from, const char* to) {
  auto length = static_cast<std::size_t>(to - from);
  const std::size_t room = kMaxLine - carry_.size();
  if (length > room) {
    for (const char* c = from + room; c != to && !cut_; ++c) cut_ = *c != ' ' && *c != '\t';
    length = room;
  }
  carry_.insert(carry_.end(), from, from + length);
}

Line LineReader::deliver(const char* from, const char* to) {
  if (carry_.empty() && !cut_ && static_cast<std::size_t>(to - from) <= kMaxLine)
    return {std::string_view(from, static_cast<std::size_t>(to - from)), false};
  keep(from, to);
  carry_delivered_ = true;
  return {std::string_view(carry_.data(), carry_.size()), cut_};
}

}  // namespace vimbro::detail
