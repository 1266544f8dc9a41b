// Splits text fed in pieces into lines ending in CR LF, LF or CR, in bounded memory.
//
// A line longer than kMaxLine, not counting the blanks and tabs at its end, is delivered once,
// cut to its first kMaxLine bytes and marked as cut; the rest of it is skipped. The reader is pulled: next()
// hands out one line at a time and says when the piece fed last is used up.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vimbro/format.h"

namespace vimbro::detail {

struct Line {
  std::string_view text;  // without its line end
  bool cut = false;       // only the first kMaxLine bytes were kept, and more than blanks followed
};

class LineReader {
 public:
  LineReader() { carry_.reserve(kMaxLine); }

  // The next piece of text; the one before must be used up (next() returned false).
  void feed(std::string_view piece) {
    at_ = piece.data();
    end_ = at_ + piece.size();
    next_cr_ = next_lf_ = nullptr;
    if (at_ != end_ && after_cr_) {
      if (*at_ == '\n') ++at_;
      after_cr_ = false;
    }
  }

  // Forgets everything read, keeping the carry's room.
  void reset() {
    at_ = end_ = next_cr_ = next_lf_ = nullptr;
    carry_.clear();
    carry_delivered_ = after_cr_ = cut_ = finished_ = false;
  }

  // No more text: the unfinished line, if any, is the last.
  void finish() { finished_ = true; }
  bool finished() const { return finished_; }

  // The next line, valid until the next call. False when the piece is used up (and, after
  // finish(), when nothing is left at all).
  bool next(Line& line) {
    if (carry_delivered_) {
      carry_.clear();
      cut_ = false;
      carry_delivered_ = false;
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
    if (*line_end == '\r') {
      if (at_ == end_) {
        after_cr_ = true;
      } else if (*at_ == '\n') {
        ++at_;
      }
    }
    return true;
  }

  // The unread rest of the piece fed last, for a caller that reads regular lines itself.
  std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }
  // Whether a line is begun and waits in the carry: then rest() does not start a line.
  bool inside_line() const { return !carry_.empty() || cut_; }
  // Skips count bytes of rest(), which the caller has read as whole lines with their line ends.
  void skip(std::size_t count) { at_ += count; }

 private:
  // The length of a full body line, the line met most often.
  static constexpr auto kCommonLength = static_cast<std::ptrdiff_t>(kLineDigits);

  static bool is_line_end(char c) { return c == '\r' || c == '\n'; }

  // Whether the kCommonLength bytes from at hold a CR or an LF: with SSE2 by vector compares,
  // elsewhere by a plain loop.
  static bool holds_line_end(const char* at) {
#ifdef __SSE2__
    // Four 16-byte blocks and one that overlaps the last of them cover the 68 bytes.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i found = _mm_setzero_si128();
    for (std::ptrdiff_t offset : {0, 16, 32, 48, 52}) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
      found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    }
    return _mm_movemask_epi8(found) != 0;
#else
    bool found = false;
    for (std::ptrdiff_t i = 0; i < kCommonLength; ++i) found |= is_line_end(at[i]);
    return found;
#endif
  }

  static const char* find(const char* from, const char* end, char c) {
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
  }

  // Keeps the start of an unfinished line, at most kMaxLine bytes of it. Blanks and tabs beyond
  // that may still be the line's trailing blanks, which do not count: the line is cut only when
  // something else follows them.
  void keep(const char* from, const char* to) {
    auto length = static_cast<std::size_t>(to - from);
    std::size_t room = kMaxLine - carry_.size();
    if (length > room) {
      for (const char* c = from + room; c != to && !cut_; ++c) cut_ = *c != ' ' && *c != '\t';
      length = room;
    }
    carry_.insert(carry_.end(), from, from + length);
  }

  Line deliver(const char* from, const char* to) {
    if (carry_.empty() && !cut_ && static_cast<std::size_t>(to - from) <= kMaxLine)
      return {std::string_view(from, static_cast<std::size_t>(to - from)), false};
    keep(from, to);
    carry_delivered_ = true;
    return {std::string_view(carry_.data(), carry_.size()), cut_};
  }

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  const char* next_cr_ = nullptr;
  const char* next_lf_ = nullptr;
  std::vector<char> carry_;
  bool carry_delivered_ = false;  // carry_ was handed out: cleared at the next call
  bool after_cr_ = false;         // the last piece ended in CR: an LF at the next one belongs to it
  bool cut_ = false;              // the line in carry_ was longer than kMaxLine
  bool finished_ = false;
};

}  // namespace vimbro::detail
