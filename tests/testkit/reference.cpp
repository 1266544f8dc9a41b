// The reference encoder and decoder: base 64 digits 48..111 by shifts and masks.
#include "reference.h"

namespace testkit {

namespace {

// value written in base 64 with exactly digits digits, most significant first.
void append_digits(std::string& out, unsigned long value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += static_cast<char>(48 + ((value >> (6 * i)) & 63));
}

}  // namespace

std::string reference_encoding(std::string_view name, std::string_view bytes) {
  std::string out = "+++ZQFile: ";
  out += name;
  out += "\r\n+++ZQBegin+++\r\n";
  std::size_t groups_on_line = 0;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned long value = static_cast<unsigned char>(bytes[i]) << 16 |
                          static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    append_digits(out, value, 4);
    if (++groups_on_line == 17) {
      out += "\r\n";
      groups_on_line = 0;
    }
  }
  unsigned long tail = 0;
  for (std::size_t j = i; j < bytes.size(); ++j) tail = tail << 8 | static_cast<unsigned char>(bytes[j]);
  if (bytes.size() > i) append_digits(out, tail, static_cast<int>(bytes.size() - i) + 1);
  out += "\r\n+++ZQEnd+++";
  return out;
}

std::optional<std::string> reference_decoding(std::string_view encoded) {
  std::size_t begin = encoded.find("+++ZQBegin+++\r\n");
  std::size_t end = encoded.rfind("\r\n+++ZQEnd+++");
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin + 13)
    return std::nullopt;
  std::string digits;
  for (char c : encoded.substr(begin + 15, end - (begin + 15))) {
    if (c == '\r' || c == '\n') continue;
    if (c < '0' || c > 'o') return std::nullopt;
    digits += c;
  }
  std::string bytes;
  std::size_t i = 0;
  for (; i + 4 <= digits.size(); i += 4) {
    unsigned long value = 0;
    for (int k = 0; k < 4; ++k) value = value << 6 | static_cast<unsigned long>(digits[i + k] - 48);
    bytes += static_cast<char>(value >> 16);
    bytes += static_cast<char>(value >> 8 & 0xFF);
    bytes += static_cast<char>(value & 0xFF);
  }
  std::size_t left = digits.size() - i;
  if (left == 1) return std::nullopt;
  unsigned long tail = 0;
  for (std::size_t k = i; k < digits.size(); ++k)
    tail = tail << 6 | static_cast<unsigned long>(digits[k] - 48);
  if (left == 3) bytes += static_cast<char>(tail >> 8);
  if (left >= 2) bytes += static_cast<char>(tail & 0xFF);
  return bytes;
}

std::size_t encoded_size(std::size_t name_length, std::size_t n) {
  std::size_t groups = n / 3;
  static constexpr std::size_t kTail[] = {0, 2, 3};
  return 41 + name_length + 4 * groups + kTail[n % 3] + 2 * (groups / 17);
}

}  // namespace testkit
