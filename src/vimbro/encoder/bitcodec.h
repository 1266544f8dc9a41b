// Group codec: three bytes become four characters of the alphabet "0" (48) to "o" (111), and
// the last one or two bytes of a file a tail group of two or three characters.
//
// The conversions go through bit strings, texts of "0" and "1" with the most significant bit
// first, and 16-bit signed integers that wrap. Nothing here does I/O, keeps state or allocates:
// every bit string and group lives in a small fixed buffer returned by value.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace encoder {

// A loosely typed argument: absent, a number (whole or fractional) or a text. A number is kept
// cut toward zero to 16 bits; one beyond the 16-bit range is held at its nearest end.
class Value {
 public:
  constexpr Value() = default;
  constexpr Value(int number) : kind_(Kind::kNumber), number_(saturated(number)) {}
  constexpr Value(double number) : kind_(Kind::kNumber), number_(cut(number)) {}
  constexpr Value(std::string_view text) : kind_(Kind::kText), text_(text) {}
  constexpr Value(const char* text) : Value(std::string_view(text)) {}

  constexpr std::optional<std::int16_t> number() const {
    return kind_ == Kind::kNumber ? std::optional<std::int16_t>(number_) : std::nullopt;
  }
  constexpr std::optional<std::string_view> text() const {
    return kind_ == Kind::kText ? std::optional<std::string_view>(text_) : std::nullopt;
  }

 private:
  enum class Kind : std::uint8_t { kAbsent, kNumber, kText };

  static constexpr std::int16_t saturated(long long number) {
    return static_cast<std::int16_t>(number > 32767 ? 32767 : number < -32768 ? -32768 : number);
  }
  static constexpr std::int16_t cut(double number) {
    if (!(number == number)) return 0;  // NaN
    return saturated(number >= 32767.0    ? 32767
                     : number <= -32768.0 ? -32768
                                          : static_cast<long long>(number));
  }

  Kind kind_ = Kind::kAbsent;
  std::int16_t number_ = 0;
  std::string_view text_;
};

// A text of up to Capacity bytes held in place.
template <std::size_t Capacity>
struct FixedText {
  std::array<char, Capacity> chars{};
  std::uint8_t length = 0;

  std::string_view view() const { return {chars.data(), length}; }
  // The caller keeps the total within Capacity.
  void append(std::string_view more) {
    std::memcpy(chars.data() + length, more.data(), more.size());
    length = static_cast<std::uint8_t>(length + more.size());
  }
  void append(char c) { chars[length++] = c; }
  friend bool operator==(const FixedText& text, std::string_view other) { return text.view() == other; }
  friend bool operator==(const FixedText& text, const FixedText& other) {
    return text.view() == other.view();
  }
};

// 24 bit characters: a full group's bits, or the 12 or 18 of a tail group.
using BitString = FixedText<24>;
// An encoded group of 4 characters, or a tail group of 2 or 3.
using GroupText = FixedText<4>;

// value (0..255) as a bit string of width characters (1..8, default 8), keeping the low-order
// bits. A fraction is cut toward zero; an absent or non-numeric value counts as 0 and a negative
// one gives all "0"; an absent, non-numeric or out-of-range width gives 8. A value above 255
// keeps its low 8 bits.
BitString INT2B(Value value = {}, Value width = {});

// The value of a bit string: "1" is a 1 bit, every other character a 0 bit, the weights wrap at
// 2^16 (only the last 16 characters count). Not a text, or absent: 0.
std::int16_t B2INT(Value bits = {});

// The 24 bits of the first three bytes of bytes, the first byte's first. A missing byte counts
// as the byte 0; bytes after the third are ignored.
BitString MAKE_CBITS(std::string_view bytes);

// The encoded group of the first 24 characters of bits: each 6 characters v become the byte 48+v.
// Characters after the 24th are ignored; a shorter text is read only as far as it goes, the
// missing characters counting as 0 bits.
GroupText MAKE_CBYTE(std::string_view bits);

}  // namespace encoder
