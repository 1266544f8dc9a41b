// The encoded text file: its marker lines, its line geometry, its limits and its size.
//
//   +++ZQFile: NAME            CR LF
//   +++ZQBegin+++              CR LF
//   68 digits (51 bytes)       CR LF   for every full body line
//   0 to 67 digits             CR LF   the last body line: the groups left and the tail group
//   +++ZQEnd+++                        nothing follows it
//
// Digit d is the byte 48 + d ("0" to "o"). A group of 3 bytes is their big-endian value in 4
// digits; the last 1 or 2 bytes are a tail group of 2 or 3 digits, zero fill bits in front.
//
// Contract: the constants are the format's; the functions take any value and never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api.h"

namespace vimbro {

inline constexpr std::string_view kHeaderPrefix = "+++ZQFile: ";
inline constexpr std::string_view kBeginLine = "+++ZQBegin+++";
inline constexpr std::string_view kEndLine = "+++ZQEnd+++";
inline constexpr std::string_view kLineEnd = "\r\n";

// A full body line: 17 groups of 4 digits carry 51 bytes.
inline constexpr std::size_t kLineBytes = 51;
inline constexpr std::size_t kLineDigits = 68;

// The longest line the decoder reads, not counting its line end and the blanks and tabs at its
// end; a longer line inside a section is damage.
inline constexpr std::size_t kMaxLine = std::size_t{64} * 1024;
// The longest header name: one that fills the longest line the decoder reads. Every encoder
// refuses a longer name, so the decoder reads every header line that an encoder writes.
inline constexpr std::size_t kMaxNameLength = kMaxLine - kHeaderPrefix.size();

// The size of the encoded text file of n bytes under a header name of name_length bytes:
// 41 + name_length + 4G + t + 2 (G div 17), with G = n div 3 and t = 0, 2, 3 for n mod 3 = 0, 1, 2.
// A size beyond UINT64_MAX gives UINT64_MAX.
VIMBRO_API std::uint64_t encoded_size(std::uint64_t name_length, std::uint64_t n) noexcept;

// Whether name can stand in a header line and name a file there: it is 1 to kMaxNameLength
// bytes long, holds no CR, LF or zero byte, and is not made of blanks and tabs alone (the
// decoder drops the blanks and tabs at the end of every line, so it reads the name without
// them). The encoders take no other name.
constexpr bool is_header_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  bool only_blanks = true;
  for (const char c : name) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
    only_blanks = only_blanks && (c == ' ' || c == '\t');
  }
  return !only_blanks;
}

}  // namespace vimbro
