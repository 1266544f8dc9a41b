// Decoding of groups of 4 digits to 3 bytes, and of a full body line, 68 digits to 51 bytes:
// the decoder's inner loop.
#pragma once

#include <cstddef>

namespace vimbro::detail {

// Decodes groups groups of 4 characters at digits into 3 bytes each at out. False when a
// character is not a digit; out then holds nothing of use.
bool decode_groups(const char* digits, std::size_t groups, char* out);

// Decodes the 68 characters at digits into 51 bytes at out. False when a character is not a
// digit; out then holds nothing of use. Uses SSSE3 where the processor has it.
bool decode_full_line(const char* digits, char* out);

// The portable version, for tests that hold both to the same results.
bool decode_full_line_portable(const char* digits, char* out);

}  // namespace vimbro::detail
