// The encoded text file: its marker lines, its line geometry and its size.
//
//   +++ZQFile: NAME            CR LF
//   +++ZQBegin+++              CR LF
//   68 digits (51 bytes)       CR LF   for every full body line
//   0 to 67 digits             CR LF   the last body line: the groups left and the tail group
//   +++ZQEnd+++                        nothing follows it
//
// Digit d is the byte 48 + d ("0" to "o"). A group of 3 bytes is their big-endian value in 4
// digits; the last 1 or 2 bytes are a tail group of 2 or 3 digits, zero fill bits in front.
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

// The size of the encoded text file of n bytes under a header name of name_length bytes:
// 41 + name_length + 4G + t + 2 (G div 17), with G = n div 3 and t = 0, 2, 3 for n mod 3 = 0, 1, 2.
VIMBRO_API std::uint64_t encoded_size(std::uint64_t name_length, std::uint64_t n);

// Whether name can stand in a header line: it holds no CR, LF or zero byte.
VIMBRO_API bool is_header_name(std::string_view name);

}  // namespace vimbro
