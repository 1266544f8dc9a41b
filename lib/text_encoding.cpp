// The input's encoding told by its first bytes, and a text of UTF-16 or UTF-32 made into UTF-8
// code unit by code unit, over pieces of any size.
#include "text_encoding.h"

#include <algorithm>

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
  finish_called_ = in_place_ = flushed_ = false;
  first_size_ = first_from_ = unit_size_ = 0;
  detected_.reset();
  unit_ = high_surrogate_ = 0;
}

std::string_view TextEncodingReader::next() {
  if (!detected_ && !decide()) return {};
  if (encoding() != TextEncoding::kUtf8) {
    in_place_ = false;
    return convert();
  }
  if (first_from_ < first_size_) {
    in_place_ = false;
    const std::string_view held(first_.data() + first_from_, first_size_ - first_from_);
    first_from_ = first_size_;
    return held;
  }
  const std::string_view piece(at_, unread());
  at_ = end_;
  in_place_ = true;
  return piece;
}

bool TextEncodingReader::done() const {
  if (!finish_called_ || !detected_ || at_ != end_ || first_from_ < first_size_) return false;
  return encoding() == TextEncoding::kUtf8 || flushed_;
}

bool TextEncodingReader::decide() {
  std::optional<DetectedEncoding> found;
  if (first_size_ == 0 && unread() >= first_.size()) {
    // The piece holds all the first bytes that a rule looks at: the input is read in place.
    found = detect_encoding({at_, first_.size()}, false);
    if (found) at_ += found->mark_length;
  } else {
    while (first_size_ < first_.size() && at_ != end_) first_[first_size_++] = *at_++;
    found = detect_encoding({first_.data(), first_size_}, finish_called_ && at_ == end_);
    if (found) first_from_ = std::min(found->mark_length, first_size_);
  }
  if (!found) return false;
  detected_ = found;
  return true;
}

bool TextEncodingReader::take(unsigned char& byte) {
  if (first_from_ < first_size_) {
    byte = static_cast<unsigned char>(first_[first_from_++]);
    return true;
  }
  if (at_ == end_) return false;
  byte = static_cast<unsigned char>(*at_++);
  return true;
}

std::string_view TextEncodingReader::convert() {
  const TextEncoding encoding = this->encoding();
  const bool wide = encoding == TextEncoding::kUtf32Le || encoding == TextEncoding::kUtf32Be;
  const bool big_endian = encoding == TextEncoding::kUtf16Be || encoding == TextEncoding::kUtf32Be;
  const std::size_t unit_bytes = wide ? 4 : 2;
  std::size_t made = 0;
  unsigned char byte = 0;
  while (buffer_.size() - made >= kMostPerUnit) {
    if (unit_size_ == 0 && first_from_ == first_size_ && unread() >= unit_bytes) {
      // A whole code unit in the piece, as nearly all of them are: read at once, and an ASCII
      // character, the most of such a text, put straight.
      std::uint32_t unit = 0;
      for (std::size_t k = 0; k < unit_bytes; ++k) {
        const auto b = static_cast<unsigned char>(at_[big_endian ? k : unit_bytes - 1 - k]);
        unit = (unit << 8) | b;
      }
      at_ += unit_bytes;
      if (unit < 0x80 && high_surrogate_ == 0)
        buffer_[made++] = static_cast<char>(unit);
      else
        made += put_unit(unit, buffer_.data() + made);
      continue;
    }
    // A code unit that pieces split, or that begins among the first bytes held.
    if (!take(byte)) break;
    unit_ = big_endian ? (unit_ << 8) | byte : unit_ | (std::uint32_t{byte} << (8 * unit_size_));
    if (++unit_size_ < unit_bytes) continue;
    made += put_unit(unit_, buffer_.data() + made);
    unit_ = 0;
    unit_size_ = 0;
  }
  // At the end of the input, a high surrogate without its low one and a code unit cut short are no
  // characters; each is one U+FFFD, so that the damage shows where it stands.
  const bool input_taken = first_from_ == first_size_ && at_ == end_;
  if (finish_called_ && input_taken && !flushed_ && buffer_.size() - made >= kMostPerUnit) {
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
  if (encoding() == TextEncoding::kUtf16Le || encoding() == TextEncoding::kUtf16Be) {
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
