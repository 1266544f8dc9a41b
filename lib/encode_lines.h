// Encoding of groups of 3 bytes to 4 digits, of whole body lines, and of the tail group: the
// encoder's inner loop.
#pragma once

#include <cstddef>

namespace vimbro::detail {

// Encodes groups groups of 3 bytes at in into 4 digits each at out.
void encode_groups(const unsigned char* in, std::size_t groups, char* out);

// Encodes lines full body lines: 51 bytes each at in become 68 digits and CR LF, 70 bytes each
// at out.
void encode_lines(const unsigned char* in, std::size_t lines, char* out);

// The tail group of the last 1 or 2 bytes: 2 or 3 digits at out, zero fill bits in front.
// Returns the number of digits written (0 for any other count).
std::size_t encode_tail(const unsigned char* in, std::size_t count, char* out);

}  // namespace vimbro::detail
