// The codec's inner loops: whole body lines encoded and decoded, in one version per instruction
// set, chosen once by asking the processor; and the plain group routines for the rest.
#pragma once

#include <cstddef>
#include <vector>

namespace vimbro::detail {

// Encodes lines full body lines: 51 bytes each at in become 68 digits and CR LF, 70 bytes each
// at out.
using EncodeLines = void (*)(const unsigned char* in, std::size_t lines, char* out);

// Decodes lines full body lines of 68 characters, the first at text and each stride bytes after
// the one before, into 51 bytes each at out. Returns the number of leading lines that hold only
// digits; what it wrote for the line after them is of no use. Reads only the 68 characters of
// each line and writes nothing past 51 * lines bytes.
using DecodeLines = std::size_t (*)(const char* text, std::size_t stride, std::size_t lines, char* out);

struct Kernels {
  const char* name;
  EncodeLines encode_lines;
  DecodeLines decode_lines;
};

// The fastest set that this processor runs.
const Kernels& best_kernels();
// Every set that this processor runs, the portable one first: for tests that hold them all to the
// same results.
std::vector<Kernels> supported_kernels();

// The portable set, and the sets of each instruction set (defined where the build has them).
extern const Kernels kPortableKernels;
extern const Kernels kSsse3Kernels;
extern const Kernels kAvx2Kernels;
extern const Kernels kSimd128Kernels;

// Encodes groups groups of 3 bytes at in into 4 digits each at out.
void encode_groups(const unsigned char* in, std::size_t groups, char* out);
// The tail group of the last 1 or 2 bytes: 2 or 3 digits at out, zero fill bits in front.
// Returns the number of digits written (0 for any other count).
std::size_t encode_tail(const unsigned char* in, std::size_t count, char* out);
// Decodes groups groups of 4 digits at digits into 3 bytes each at out. False when a character
// is not a digit; out then holds nothing of use.
bool decode_groups(const char* digits, std::size_t groups, char* out);

}  // namespace vimbro::detail
