// The reference encoder and decoder: base 64 digits 48..111 by shifts and masks; the envelope by
// string formatting over xxHash's own functions.
#include "reference.h"

#include <cinttypes>
#include <cstdio>

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace testkit {

namespace {

// Builds the text form of a byte string, wraps it in checked lines and reads the plain form back,
// so that tests have values to compare with. reference_checked hands the result of
// reference_encoding to reference_envelope, which puts one line before it and one after, both
// closed by reference_envelope_line. reference_decoding ignores what lies outside the begin and
// end markers, so it takes the text with or without its envelope. encoded_size predicts the length
// of what reference_encoding returns, so the two must change together.
std::string hex(std::uint64_t value, int digits) {
  char text[20];
  std::snprintf(text, sizeof text, "%0*" PRIx64, digits, value);
  return text;
}

// value written in base 64 with exactly digits digits, most significant first.
void append_digits(std::string& out, unsigned long value, int digits) {
  // 255 in two digits gives 3 and 63, written "3o"; bits above 6 * digits would be dropped.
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
    // 17 groups are 51 bytes in 68 digits. The break comes as soon as the line is full, so exactly
    // 51 bytes leave an empty line before the end marker.
    if (++groups_on_line == 17) {
      out += "\r\n";
      groups_on_line = 0;
    }
  }
  unsigned long tail = 0;
  for (std::size_t j = i; j < bytes.size(); ++j) tail = tail << 8 | static_cast<unsigned char>(bytes[j]);
  // One byte left takes two digits and two bytes take three. The spare zero bits stand in front,
  // not behind as in common base 64.
  if (bytes.size() > i) append_digits(out, tail, static_cast<int>(bytes.size() - i) + 1);
  out += "\r\n+++ZQEnd+++";
  return out;
}

std::string reference_envelope_line(std::string_view body) {
  // The mask is needed because hex pads to a width but never shortens.
  return std::string(body) + " ~" + hex(XXH3_64bits(body.data(), body.size()) & 0xffffffff, 8) + "\r\n";
}

std::string reference_envelope(std::string_view classic, std::string_view name, std::string_view bytes,
                               std::uint64_t section, std::uint64_t sections, bool sum26, bool hash26) {
  const std::string prelude = reference_envelope_line(
      "+++ZQText: check xxh128 section " + std::to_string(section) + "/" + std::to_string(sections));
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  // For an empty or all-blank name the search gives npos, and npos + 1 wraps to 0: an empty name
  // is hashed.
  std::string_view kept = name.substr(0, name.find_last_not_of(" \t") + 1);
  std::string trailer = "+++ZQCheck: size " + std::to_string(bytes.size()) + " xxh128 " +
                        hex(hash.high64, 16) + hex(hash.low64, 16) + " name " +
                        hex(XXH3_64bits(kept.data(), kept.size()) & 0xffffffff, 8);
  if (sum26) {
    std::uint64_t first = 1;
    std::uint64_t second = 0;
    for (const char c : bytes) {
      // second adds the first just updated, which makes it depend on the order of the bytes. No
      // bytes give 1 and 0.
      first = (first + static_cast<unsigned char>(c)) % 67108859;
      second = (second + first) % 67108859;
    }
    char sums[40];
    std::snprintf(sums, sizeof sums, " sum26 %08" PRIu64 "/%08" PRIu64, first, second);
    trailer += sums;
  }
  if (hash26) {
    // A = R^m + g1 R^(m-1) + ... + gm for the m groups, summed term by term from the last group,
    // whose power is R^0, rather than by the library's running product.
    const std::uint64_t moduli[2] = {67108859, 67108837};
    const std::uint64_t bases[2] = {33566782, 33608765};
    std::uint64_t hashes[2];
    // Rounded up: 4 bytes make two groups, the last of one byte and not padded.
    const std::size_t groups = (bytes.size() + 2) / 3;
    for (int h = 0; h < 2; ++h) {
      std::uint64_t power = 1;
      std::uint64_t sum = 0;
      for (std::size_t k = groups; k-- > 0;) {
        std::uint64_t group = 0;
        for (std::size_t j = 3 * k; j < std::min(3 * k + 3, bytes.size()); ++j)
          group = group * 256 + static_cast<unsigned char>(bytes[j]);
        sum = (sum + group % moduli[h] * power) % moduli[h];
        power = power * bases[h] % moduli[h];
      }
      // After the loop power is R^m, the leading term; with no bytes the result is 1.
      hashes[h] = (sum + power) % moduli[h];
    }
    char values[40];
    std::snprintf(values, sizeof values, " hash26 %08" PRIu64 "/%08" PRIu64, hashes[0], hashes[1]);
    trailer += values;
  }
  return prelude + std::string(classic) + "\r\n" + reference_envelope_line(trailer);
}

std::string reference_checked(std::string_view name, std::string_view bytes, std::uint64_t section,
                              std::uint64_t sections, bool sum26, bool hash26) {
  return reference_envelope(reference_encoding(name, bytes), name, bytes, section, sections, sum26, hash26);
}

std::optional<std::string> reference_decoding(std::string_view encoded) {
  std::size_t begin = encoded.find("+++ZQBegin+++\r\n");
  std::size_t end = encoded.rfind("\r\n+++ZQEnd+++");
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin + 13)
    return std::nullopt;
  std::string digits;
  for (char c : encoded.substr(begin + 15, end - (begin + 15))) {
    // Line breaks are skipped wherever they stand; line lengths are not checked.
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
  // One digit holds 6 bits, too few for a byte.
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
  // The fixed parts are 11 characters before the name, 17 up to the data and 13 for the end. For a
  // name of 3 and 52 bytes: 41 + 3 + 68 + 2 + 2 = 116.
  return 41 + name_length + 4 * groups + kTail[n % 3] + 2 * (groups / 17);
}

}  // namespace testkit
