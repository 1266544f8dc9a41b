// The input's encoding told by its first bytes and again where a text of another encoding may
// begin, and a text of UTF-16 or UTF-32 made into UTF-8 code unit by code unit, over pieces of any
// size.
#include "channels/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

// In a rule, any byte from 01 to 7F: an ASCII character.
constexpr int kAscii = -1;

// A rule of the first bytes: its bytes, what they show, and how many of them are the mark.
struct Rule {
  std::array<int, 4> bytes;
  std::size_t length;
  TextEncoding encoding;
  std::size_t mark;
};

// In the order they are tried: the marks of UTF-32 before those of UTF-16, which begin them.
constexpr std::array<Rule, 8> kRules = {{
    {{0xFF, 0xFE, 0x00, 0x00}, 4, TextEncoding::kUtf32Le, 4},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, TextEncoding::kUtf32Be, 4},
    {{0xFF, 0xFE, 0, 0}, 2, TextEncoding::kUtf16Le, 2},
    {{0xFE, 0xFF, 0, 0}, 2, TextEncoding::kUtf16Be, 2},
    {{kAscii, 0x00, 0x00, 0x00}, 4, TextEncoding::kUtf32Le, 0},
    {{0x00, 0x00, 0x00, kAscii}, 4, TextEncoding::kUtf32Be, 0},
    {{kAscii, 0x00, kAscii, 0x00}, 4, TextEncoding::kUtf16Le, 0},
    {{0x00, kAscii, 0x00, kAscii}, 4, TextEncoding::kUtf16Be, 0},
}};

bool fits(int pattern, char c) {
  const auto byte = static_cast<unsigned char>(c);
  return pattern == kAscii ? byte >= 0x01 && byte <= 0x7F : byte == pattern;
}

constexpr std::uint32_t kReplacement = 0xFFFD;
// A code unit of UTF-16 makes at most a U+FFFD for the high surrogate before it and a character
// of three bytes; one of UTF-32, four.
constexpr std::size_t kMostPerUnit = 6;

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A character, U+10FFFF or below and no surrogate, as UTF-8 at out; returns its bytes.
std::size_t put_character(std::uint32_t c, char* out) {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
  if (c < 0x80) {
    out[0] = byte(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = byte(0xC0 | (c >> 6));
    out[1] = byte(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = byte(0xE0 | (c >> 12));
    out[1] = byte(0x80 | ((c >> 6) & 0x3F));
    out[2] = byte(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (c >> 18));
  out[1] = byte(0x80 | ((c >> 12) & 0x3F));
  out[2] = byte(0x80 | ((c >> 6) & 0x3F));
  out[3] = byte(0x80 | (c & 0x3F));
  return 4;
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_ascii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x01 && byte <= 0x7F;
}

// The bytes at which UTF-8 is decided on again: 00, FE and FF, which no UTF-8 text holds, and with
// which every rule of another encoding begins (but for an ASCII character of UTF-16LE or UTF-32LE,
// which the zero byte after it shows). A byte b is one when b + 2 (mod 256) is below 3.
bool is_special(char c) { return static_cast<unsigned char>(static_cast<unsigned char>(c) + 2) < 3; }

const char* find_special(const char* from, const char* end) {
  // 64 bytes at a time, the bulk of a text having none: a loop that the compiler turns into
  // vector compares on every target (twice as fast as eight bytes in a word at a time), then one
  // by one.
  constexpr std::ptrdiff_t kBlock = 64;
  for (; end - from >= kBlock; from += kBlock) {
    unsigned char found = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; ++i)
      found |= static_cast<unsigned char>(static_cast<unsigned char>(from[i]) + 2) < 3 ? 1 : 0;
    if (found != 0) break;
  }
  while (from != end && !is_special(*from)) ++from;
  return from;
}

// The marker "+++ZQ" that begins every line of the format but body lines, as it stands in other
// encodings: in UTF-16 of either byte order (its last two "+" and "ZQ", with the zero bytes
// between), in UTF-32 of either ("+" and "Z"), and in UTF-8 with its mark before it or not.
constexpr std::string_view kUtf16Marker("+\0+\0Z\0Q", 7);
constexpr std::string_view kUtf32Marker("+\0\0\0Z\0\0\0", 8);
constexpr std::string_view kUtf8Marker = kEnvelopeMark;
constexpr std::string_view kUtf8MarkedMarker = "\xEF\xBB\xBF+++ZQ";

// Whether the last eight bytes read, window (the latest lowest), hold "+++ZQ" ending within the
// latest code unit of unit_bytes.
bool holds_utf8_marker(std::uint64_t window, std::size_t unit_bytes) {
  constexpr std::uint64_t kMarker = 0x2B2B2B5A51;  // "+++ZQ"
  constexpr std::uint64_t kFive = 0xFFFFFFFFFF;
  for (std::size_t at = 0; at < unit_bytes; ++at)
    if (((window >> (8 * at)) & kFive) == kMarker) return true;
  return false;
}

}  // namespace

std::optional<DetectedEncoding> detect_encoding(std::string_view first, bool whole) {
  for (const Rule& rule : kRules) {
    std::size_t matched = 0;
    while (matched < rule.length && matched < first.size() && fits(rule.bytes[matched], first[matched]))
      ++matched;
    if (matched == rule.length) return DetectedEncoding{rule.encoding, rule.mark};
    // Every byte there fits, and the bytes to come may complete the rule.
    if (matched == first.size() && !whole) return std::nullopt;
  }
  return DetectedEncoding{};
}

void TextEncodingReader::feed(std::string_view piece) {
  if (piece.empty()) return;
  at_ = piece.data();
  end_ = at_ + piece.size();
}

void TextEncodingReader::reset() {
  at_ = end_ = nullptr;
  finish_called_ = in_place_ = flushed_ = detected_ = reading_mark_ = handed_mark_ = false;
  decided_here_ = text_start_ = false;
  held_size_ = held_from_ = unit_size_ = tail_size_ = other_text_ = 0;
  reading_ = handed_encoding_ = TextEncoding::kUtf8;
  unit_ = high_surrogate_ = 0;
  window_ = 0;
}

std::string_view TextEncodingReader::next() {
  if (!detected_ && !decide()) return {};
  for (;;) {
    if (other_text_ != 0) return {};
    const TextEncoding was = reading_;
    const bool was_mark = reading_mark_;
    std::string_view piece;
    if (was == TextEncoding::kUtf8) {
      piece = next_utf8();
    } else {
      in_place_ = false;
      piece = convert();
    }
    if (!piece.empty()) {
      // A piece is of one text: a switch stops the piece before it.
      handed_encoding_ = was;
      handed_mark_ = was_mark;
      remember(piece);
      return piece;
    }
    // Nothing now, unless the text of another encoding begins right here.
    if (reading_ == was) return {};
  }
}

bool TextEncodingReader::done() const {
  if (!finish_called_ || !detected_ || at_ != end_ || held_from_ < held_size_ || other_text_ != 0)
    return false;
  return reading_ == TextEncoding::kUtf8 || flushed_;
}

bool TextEncodingReader::decide() {
  std::optional<DetectedEncoding> found;
  constexpr std::size_t kFirst = 4;
  if (held_size_ == 0 && unread() >= kFirst) {
    // The piece holds all the first bytes that a rule looks at: the input is read in place.
    found = detect_encoding({at_, kFirst}, false);
    if (found) at_ += found->mark_length;
  } else {
    while (held_size_ < kFirst && at_ != end_) held_[held_size_++] = *at_++;
    found = detect_encoding({held_.data(), held_size_}, finish_called_ && at_ == end_);
    if (found) held_from_ = std::min(found->mark_length, held_size_);
  }
  if (!found) return false;
  detected_ = true;
  reading_ = found->encoding;
  reading_mark_ = found->mark_length != 0;
  return true;
}

std::string_view TextEncodingReader::look(bool& whole) {
  std::size_t count = 0;
  for (std::size_t i = held_from_; i < held_size_ && count < kLookahead; ++i) look_[count++] = held_[i];
  for (const char* c = at_; c != end_ && count < kLookahead; ++c) look_[count++] = *c;
  whole = finish_called_ && count == held_size_ - held_from_ + unread();
  return {look_.data(), count};
}

void TextEncodingReader::hold_rest() {
  // Fewer bytes than a decision needs are left (a decision waits only then): they all fit.
  std::size_t size = held_size_ - held_from_;
  std::memmove(held_.data(), held_.data() + held_from_, size);
  while (at_ != end_ && size < held_.size()) held_[size++] = *at_++;
  held_from_ = 0;
  held_size_ = size;
}

void TextEncodingReader::skip(std::size_t count) {
  for (; count > 0 && held_from_ < held_size_; --count) ++held_from_;
  at_ += std::min(count, unread());
}

void TextEncodingReader::switch_to(const Decision& decision) {
  skip(decision.skip);
  reading_ = decision.encoding;
  reading_mark_ = decision.mark;
  decided_here_ = text_start_ = flushed_ = false;
  window_ = 0;
  unit_ = high_surrogate_ = 0;
  unit_size_ = 0;
}

void TextEncodingReader::remember(std::string_view piece) {
  if (piece.size() >= tail_.size()) {
    std::memcpy(tail_.data(), piece.data() + piece.size() - tail_.size(), tail_.size());
    tail_size_ = tail_.size();
    return;
  }
  const std::size_t kept = std::min(tail_size_, tail_.size() - piece.size());
  std::memmove(tail_.data() + tail_.size() - piece.size() - kept, tail_.data() + tail_.size() - kept, kept);
  std::memcpy(tail_.data() + tail_.size() - piece.size(), piece.data(), piece.size());
  tail_size_ = kept + piece.size();
}

bool TextEncodingReader::text_start(std::string_view before) const {
  // Below the size of tail_, before is all that was handed on.
  const bool all = before.size() < tail_.size() && tail_size_ < tail_.size();
  if (before.empty()) return all;
  if (before.ends_with(kEndLine)) return true;
  if (!is_line_end(before.back())) return false;
  // A line end of UTF-8 has a character before it, or nothing.
  return before.size() >= 2 ? before[before.size() - 2] != '\0' : all;
}

std::string_view TextEncodingReader::next_utf8() {
  for (;;) {
    const bool held = held_from_ < held_size_;
    const char* from = held ? held_.data() + held_from_ : at_;
    const char* end = held ? held_.data() + held_size_ : end_;
    if (from == end) return {};
    if (!decided_here_ && is_special(*from)) {
      bool whole = false;
      const std::string_view ahead = look(whole);
      const Decision decision = decide_utf8(ahead, whole);
      switch (decision.kind) {
        case Decision::Kind::kWait:
          hold_rest();
          return {};
        case Decision::Kind::kNone:
          decided_here_ = true;
          break;
        case Decision::Kind::kReport:
          decided_here_ = true;
          other_text_ = decision.bits;
          return {};
        case Decision::Kind::kSwitch:
          switch_to(decision);
          return {};
      }
    }
    // Everything up to the next byte to decide on goes on as it stands.
    const char* stop = find_special(from + 1, end);
    const std::string_view piece(from, static_cast<std::size_t>(stop - from));
    decided_here_ = false;
    in_place_ = !held;
    if (held) {
      held_from_ += piece.size();
      if (held_from_ == held_size_) held_from_ = held_size_ = 0;  // the bytes stay until next()
    } else {
      at_ = stop;
    }
    return piece;
  }
}

TextEncodingReader::Decision TextEncodingReader::decide_utf8(std::string_view ahead, bool whole) const {
  using Kind = Decision::Kind;
  const std::string_view before = tail();
  // A text that begins here: the rules of the first bytes.
  if (text_start(before)) {
    const std::optional<DetectedEncoding> found = detect_encoding(ahead, whole);
    if (!found) return {Kind::kWait};
    if (found->encoding != TextEncoding::kUtf8)
      return {Kind::kSwitch, found->encoding, found->mark_length, found->mark_length != 0};
  }
  if (before.empty()) return {};
  const char last = before.back();
  // A text of UTF-16LE or UTF-32LE whose first character, ASCII, went on as the same character
  // of UTF-8: the zero bytes of its unit are taken with the switch.
  if (is_ascii(last) && text_start(before.substr(0, before.size() - 1))) {
    std::array<char, 4> first{last};
    const std::size_t count = 1 + std::min<std::size_t>(3, ahead.size());
    std::copy_n(ahead.begin(), count - 1, first.begin() + 1);
    const std::optional<DetectedEncoding> found = detect_encoding({first.data(), count}, whole);
    if (!found) return {Kind::kWait};
    if (found->encoding == TextEncoding::kUtf16Le) return {Kind::kSwitch, found->encoding, 1, false};
    if (found->encoding == TextEncoding::kUtf32Le) return {Kind::kSwitch, found->encoding, 3, false};
  }
  // The marker of a text in UTF-16 or UTF-32 elsewhere, from its first "+" on.
  if (last == kEnvelopeMark[0]) {
    for (const auto& [marker, bits] : {std::pair{kUtf16Marker, 16}, std::pair{kUtf32Marker, 32}}) {
      const std::string_view rest = marker.substr(1);
      if (ahead.starts_with(rest)) return {Kind::kReport, TextEncoding::kUtf8, 0, false, std::size_t(bits)};
      if (!whole && ahead.size() < rest.size() && rest.starts_with(ahead)) return {Kind::kWait};
    }
  }
  return {};
}

TextEncodingReader::Decision TextEncodingReader::decide_wide(std::string_view ahead, bool whole) const {
  using Kind = Decision::Kind;
  const bool wide = reading_ == TextEncoding::kUtf32Le || reading_ == TextEncoding::kUtf32Be;
  const bool big_endian = reading_ == TextEncoding::kUtf16Be || reading_ == TextEncoding::kUtf32Be;
  if (wide) {
    if (ahead.size() < 4) return whole ? Decision{} : Decision{Kind::kWait};
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < 4; ++k)
      unit = (unit << 8) | static_cast<unsigned char>(ahead[big_endian ? k : 3 - k]);
    // A character of a text: no other text begins here.
    if (unit <= 0x10FFFF && !is_high_surrogate(unit) && !is_low_surrogate(unit) && (unit & 0xFFFE) != 0xFFFE)
      return {};
  } else {
    // A line end goes on: the LF of CR LF is no first character of another text ("0A 00 00 00"
    // after a CR would read as UTF-32LE).
    if (ahead.size() < 2) return whole ? Decision{} : Decision{Kind::kWait};
    const auto first = static_cast<unsigned char>(ahead[big_endian ? 1 : 0]);
    const auto second = static_cast<unsigned char>(ahead[big_endian ? 0 : 1]);
    if (second == 0 && (first == '\n' || first == '\r')) return {};
  }
  const std::optional<DetectedEncoding> found = detect_encoding(ahead, whole);
  if (!found) return {Kind::kWait};
  const bool mark = found->mark_length != 0;
  const Decision other{Kind::kSwitch, found->encoding, found->mark_length, mark};
  if (found->encoding == reading_) return {};
  if (wide && found->encoding != TextEncoding::kUtf8) return other;
  switch (found->encoding) {
    case TextEncoding::kUtf32Le:
    case TextEncoding::kUtf32Be:
      // UTF-16 reads U+0000 in its first two units.
      return other;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be: {
      // The other byte order's mark is U+FFFE; without it, "00 a 00 b" may be a text's CJK.
      if (mark) return other;
      const std::string_view marker = found->encoding == TextEncoding::kUtf16Be
                                          ? std::string_view("\0+\0+\0+\0Z\0Q", 10)
                                          : std::string_view("+\0+\0+\0Z\0Q\0", 10);
      if (ahead.starts_with(marker)) return other;
      if (!whole && ahead.size() < marker.size() && marker.starts_with(ahead)) return {Kind::kWait};
      return {};
    }
    case TextEncoding::kUtf8:
      break;
  }
  // UTF-8 only as the marker of the format's lines, its mark before it or not.
  for (const std::string_view marker : {kUtf8Marker, kUtf8MarkedMarker}) {
    if (ahead.starts_with(marker)) return {Kind::kSwitch, TextEncoding::kUtf8, 0, false};
    if (!whole && ahead.size() < marker.size() && marker.starts_with(ahead)) return {Kind::kWait};
  }
  return {};
}

bool TextEncodingReader::take(unsigned char& byte) {
  if (held_from_ < held_size_) {
    byte = static_cast<unsigned char>(held_[held_from_++]);
    return true;
  }
  if (at_ == end_) return false;
  byte = static_cast<unsigned char>(*at_++);
  return true;
}

bool TextEncodingReader::after_end_marker(std::size_t made) const {
  if (made >= kEndLine.size())
    return std::string_view(buffer_.data() + made - kEndLine.size(), kEndLine.size()) == kEndLine;
  const std::string_view in_buffer(buffer_.data(), made);
  return kEndLine.ends_with(in_buffer) && tail().ends_with(kEndLine.substr(0, kEndLine.size() - made));
}

std::string_view TextEncodingReader::convert() {
  const TextEncoding encoding = reading_;
  const bool wide = encoding == TextEncoding::kUtf32Le || encoding == TextEncoding::kUtf32Be;
  const bool big_endian = encoding == TextEncoding::kUtf16Be || encoding == TextEncoding::kUtf32Be;
  const std::size_t unit_bytes = wide ? 4 : 2;
  std::size_t made = 0;
  unsigned char byte = 0;
  // After a unit: a text may begin after a line end or an end marker; the bytes "+++ZQ" show a
  // text of UTF-8 read as this encoding.
  const auto after_unit = [&](std::uint32_t unit) {
    if (unit == '\n' || unit == '\r' || (unit == '+' && after_end_marker(made))) text_start_ = true;
    if (unit >= 0x80 && holds_utf8_marker(window_, unit_bytes)) other_text_ = 8;
  };
  while (buffer_.size() - made >= kMostPerUnit && other_text_ == 0) {
    if (text_start_ && unit_size_ == 0) {
      bool whole = false;
      const std::string_view ahead = look(whole);
      if (ahead.empty()) break;
      const Decision decision = decide_wide(ahead, whole);
      if (decision.kind == Decision::Kind::kWait) {
        hold_rest();
        break;
      }
      text_start_ = false;
      if (decision.kind == Decision::Kind::kSwitch) {
        // What was made is of the text before; the rest is read in the new encoding.
        switch_to(decision);
        return {buffer_.data(), made};
      }
    }
    if (unit_size_ == 0 && held_from_ == held_size_ && unread() >= unit_bytes) {
      // A whole code unit in the piece, as nearly all of them are: read at once, and an ASCII
      // character, the most of such a text, put straight.
      std::uint32_t unit = 0;
      std::uint32_t in_order = 0;
      for (std::size_t k = 0; k < unit_bytes; ++k) {
        const auto b = static_cast<unsigned char>(at_[k]);
        in_order = (in_order << 8) | b;
        unit |= std::uint32_t{b} << (8 * (big_endian ? unit_bytes - 1 - k : k));
      }
      at_ += unit_bytes;
      window_ = (window_ << (8 * unit_bytes)) | in_order;
      if (unit < 0x80 && high_surrogate_ == 0)
        buffer_[made++] = static_cast<char>(unit);
      else
        made += put_unit(unit, buffer_.data() + made);
      after_unit(unit);
      continue;
    }
    // A code unit that pieces split, or that begins among the bytes held.
    if (!take(byte)) break;
    window_ = (window_ << 8) | byte;
    unit_ = big_endian ? (unit_ << 8) | byte : unit_ | (std::uint32_t{byte} << (8 * unit_size_));
    if (++unit_size_ < unit_bytes) continue;
    const std::uint32_t unit = unit_;
    made += put_unit(unit, buffer_.data() + made);
    unit_ = 0;
    unit_size_ = 0;
    after_unit(unit);
  }
  // At the end of the input, a high surrogate without its low one and a code unit cut short are no
  // characters; each is one U+FFFD, so that the damage shows where it stands.
  const bool input_taken = held_from_ == held_size_ && at_ == end_;
  if (finish_called_ && input_taken && other_text_ == 0 && !flushed_ &&
      buffer_.size() - made >= kMostPerUnit) {
    if (high_surrogate_ != 0) made += put_character(kReplacement, buffer_.data() + made);
    if (unit_size_ != 0) made += put_character(kReplacement, buffer_.data() + made);
    high_surrogate_ = unit_ = 0;
    unit_size_ = 0;
    flushed_ = true;
  }
  return {buffer_.data(), made};
}

std::size_t TextEncodingReader::put_unit(std::uint32_t unit, char* out) {
  std::size_t made = 0;
  if (reading_ == TextEncoding::kUtf16Le || reading_ == TextEncoding::kUtf16Be) {
    if (high_surrogate_ != 0) {
      const std::uint32_t high = high_surrogate_;
      high_surrogate_ = 0;
      if (is_low_surrogate(unit))
        return put_character(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
      made = put_character(kReplacement, out);
    }
    if (is_high_surrogate(unit)) {
      high_surrogate_ = unit;
      return made;
    }
  }
  const bool character = unit <= 0x10FFFF && !is_high_surrogate(unit) && !is_low_surrogate(unit);
  return made + put_character(character ? unit : kReplacement, out + made);
}

}  // namespace vimbro::detail
