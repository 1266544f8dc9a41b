// The group codec, worked through bit strings and wrapping 16-bit integers.
#include "bitcodec.h"

#include <algorithm>
#include <cmath>

namespace encoder {

namespace {

// 16-bit signed arithmetic that wraps, done in unsigned to keep it defined.
std::int16_t wrap16(unsigned value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// A number cut toward zero to 16 bits; values beyond the 16-bit range saturate.
std::int16_t to_int16(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 32767.0) return 32767;
  if (number <= -32768.0) return -32768;
  return static_cast<std::int16_t>(number);
}

std::int16_t IPOW(std::int16_t base, std::int16_t exponent) {
  if (exponent <= 0) return 1;
  std::int16_t power = 1;
  for (int i = 0; i < exponent; ++i)
    power = wrap16(static_cast<unsigned>(power) * static_cast<unsigned>(base));
  return power;
}

// The value of characters 0..last of text; positions beyond the text count as 0 bits.
std::int16_t SLICE2INT(std::string_view text, int last) {
  std::int16_t sum = 0;
  std::int16_t exponent = 0;
  for (int position = last; position >= 0; --position) {
    if (static_cast<std::size_t>(position) < text.size() && text[position] == '1')
      sum = wrap16(static_cast<unsigned>(sum) + static_cast<unsigned>(IPOW(2, exponent)));
    exponent = wrap16(static_cast<unsigned>(exponent) + 1);
  }
  return sum;
}

}  // namespace

BitString INT2B(Value value, Value width) {
  BitString buffer;
  buffer.chars = {'0', '0', '0', '0', '0', '0', '0', '0'};
  buffer.length = 8;

  int number = value.number() ? to_int16(*value.number()) : 0;
  if (number > 255) number %= 256;
  int digits = width.number() ? to_int16(*width.number()) : 8;
  if (digits < 1 || digits > 8) digits = 8;

  int position = 7;
  while (number >= 2) {
    buffer.chars[position--] = number % 2 == 1 ? '1' : '0';
    number /= 2;
  }
  buffer.chars[position] = number == 1 ? '1' : '0';

  BitString result;
  result.append(buffer.view().substr(8 - digits));
  return result;
}

std::int16_t B2INT(Value bits) {
  const std::string_view* text = bits.text();
  if (!text || text->empty()) return 0;
  // The weights wrap to 0 from the 17th character from the right on.
  std::string_view counted = text->size() > 16 ? text->substr(text->size() - 16) : *text;
  return SLICE2INT(counted, static_cast<int>(counted.size()) - 1);
}

BitString MAKE_CBITS(std::string_view bytes) {
  BitString result;
  for (std::size_t position = 0; position < 3; ++position) {
    unsigned char code = position < bytes.size() ? static_cast<unsigned char>(bytes[position]) : 0;
    result.append(INT2B(code).view());
  }
  return result;
}

GroupText MAKE_CBYTE(std::string_view bits) {
  GroupText group;
  for (int i = 0; i < 4; ++i) {
    std::string_view slice = bits.substr(std::min<std::size_t>(bits.size(), 6 * i));
    group.append(static_cast<char>(48 + SLICE2INT(slice.substr(0, 6), 5)));
  }
  return group;
}

}  // namespace encoder
