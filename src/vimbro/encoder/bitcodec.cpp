// The group codec, worked through bit strings and wrapping 16-bit integers.
#include "bitcodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace encoder {

namespace {

// 16-bit signed arithmetic that wraps, done in unsigned to keep it defined.
std::int16_t wrap16(unsigned value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// The bit offset, within a 64-bit word, of the byte that memcpy stores at offset position.
constexpr int shift_of(int position) {
  return 8 * (std::endian::native == std::endian::little ? position : 7 - position);
}

// base to the power exponent, keeping the low 16 bits after each multiplication; 1 for an
// exponent of 0 or below.
constexpr std::int16_t IPOW(std::int16_t base, std::int16_t exponent) {
  std::uint16_t power = 1;
  for (int i = 0; i < exponent; ++i)
    power = static_cast<std::uint16_t>(power * static_cast<std::uint16_t>(base));
  return static_cast<std::int16_t>(power);
}

// The weight of each place of a bit string, counted from the right: IPOW(2, place). From the
// 17th place on the weight wraps to 0, so 16 places are all that can count.
constexpr std::array<std::uint16_t, 16> kPlaceWeight = [] {
  std::array<std::uint16_t, 16> weights{};
  for (int place = 0; place < 16; ++place)
    weights[place] = static_cast<std::uint16_t>(IPOW(2, static_cast<std::int16_t>(place)));
  return weights;
}();

// The 8-character buffer of every byte value, as INT2B(value) builds it: character i is the byte
// that memcpy puts at offset i, "0" or "1".
constexpr std::array<std::uint64_t, 256> kByteBits = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    std::uint64_t buffer = 0x3030303030303030u;
    for (int position = 0; position < 8; ++position)
      buffer |= static_cast<std::uint64_t>(value >> (7 - position) & 1u) << shift_of(position);
    table[value] = buffer;
  }
  return table;
}();

// The value of characters 0..last of text (last below 16); places beyond the text count as 0.
std::int16_t SLICE2INT(std::string_view text, int last) {
  unsigned sum = 0;
  if (text.size() > static_cast<std::size_t>(last)) {
    for (int position = 0; position <= last; ++position)
      sum += text[position] == '1' ? kPlaceWeight[last - position] : 0u;
  } else {
    for (std::size_t position = 0; position < text.size(); ++position)
      sum += text[position] == '1' ? kPlaceWeight[last - position] : 0u;
  }
  return wrap16(sum);
}

}  // namespace

BitString INT2B(Value value, Value width) {
  int number = value.number().value_or(0);
  if (number > 255) number %= 256;
  int digits = width.number().value_or(8);
  if (digits < 1 || digits > 8) digits = 8;

  // The 8-character buffer of the value, held in one 64-bit word, so that it never makes a round
  // trip through memory. A negative value writes "0"s, as 0 does.
  std::uint64_t buffer = kByteBits[number < 0 ? 0u : static_cast<unsigned>(number)];

  // The last digits characters move to the front.
  const int dropped = 8 * (8 - digits);
  if constexpr (std::endian::native == std::endian::little) {
    buffer >>= dropped;
  } else {
    buffer <<= dropped;
  }
  BitString result;
  std::memcpy(result.chars.data(), &buffer, 8);
  result.length = static_cast<std::uint8_t>(digits);
  return result;
}

std::int16_t B2INT(Value bits) {
  const std::optional<std::string_view> text = bits.text();
  if (!text || text->empty()) return 0;
  // Characters 17th or further from the right have weight 0.
  std::string_view counted = text->size() > 16 ? text->substr(text->size() - 16) : *text;
  return SLICE2INT(counted, static_cast<int>(counted.size()) - 1);
}

BitString MAKE_CBITS(std::string_view bytes) {
  BitString result;
  // Each byte's bits, as INT2B(code) gives them.
  for (std::size_t position = 0; position < 3; ++position) {
    unsigned char code = position < bytes.size() ? static_cast<unsigned char>(bytes[position]) : 0;
    std::memcpy(result.chars.data() + 8 * position, &kByteBits[code], 8);
  }
  result.length = 24;
  return result;
}

GroupText MAKE_CBYTE(std::string_view bits) {
  GroupText group;
  group.length = 4;
  // The 24 characters of a group's bits, as MAKE_CBITS gives them: each slice of 6 is a binary
  // number, "1" a one and anything else a zero, as SLICE2INT reads it.
  if (bits.size() >= 24) {
    for (std::size_t start = 0; start < 24; start += 6) {
      unsigned value = 0;
      for (std::size_t i = start; i < start + 6; ++i) value = value * 2 + (bits[i] == '1' ? 1u : 0u);
      group.chars[start / 6] = static_cast<char>(48 + value);
    }
    return group;
  }
  for (std::size_t start = 0; start < 24; start += 6) {
    // The rest of the text from this slice on: SLICE2INT reads no further than it goes.
    std::string_view rest = bits.substr(std::min(start, bits.size()));
    group.chars[start / 6] = static_cast<char>(48 + SLICE2INT(rest, 5));
  }
  return group;
}

}  // namespace encoder
