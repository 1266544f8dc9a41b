// The codec's inner loops: whole body lines encoded and decoded, in one version per instruction
// set, chosen once by asking the processor (and VIMBRO_KERNELS); and the plain group and line
// routines for the rest.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "kernels/guards.h"
#include "vimbro/fault.h"

namespace vimbro::detail {

// Encodes lines full body lines: 51 bytes each at in become 68 digits and CR LF, 70 bytes each
// at out.
using EncodeLines = void (*)(const unsigned char* in, std::size_t lines, char* out);

// Decodes lines full body lines of 68 characters, the first at text and each stride bytes after
// the one before, into 51 bytes each at out. Returns the number of leading lines that hold only
// digits; what it wrote for the line after them is of no use. Reads only the 68 characters of
// each line and writes nothing past 51 * lines bytes.
using DecodeLines = std::size_t (*)(const char* text, std::size_t stride, std::size_t lines, char* out);

// Adds size bytes at data to an XXH3 state (check.h), with this set's vectors.
using UpdateCheck = void (*)(void* state, const void* data, std::size_t size);

// dst[i] ^= factor * src[i] in GF(2^8) (galois.h) for every i below size: the step of the erasure
// code (erasure.h). Any size, any alignment; dst and src are the same bytes or do not overlap.
using MultiplyAdd = void (*)(unsigned char* dst, const unsigned char* src, unsigned char factor,
                             std::size_t size);

struct Kernels {
  const char* name;
  EncodeLines encode_lines;
  DecodeLines decode_lines;
  UpdateCheck update_check;
  MultiplyAdd multiply_add;
  // Whether this processor runs the set. Compiled for any processor of the target, so that
  // asking is always safe.
  bool (*runs_here)();
};

// The set in use: the one VIMBRO_KERNELS names when this processor runs it, else the fastest
// that it runs. Chosen at the first call.
const Kernels& best_kernels();
// Every set that this processor runs, the portable one first: for tests that hold them all to the
// same results.
std::vector<Kernels> supported_kernels();

// What VIMBRO_KERNELS = requested chooses (empty: the variable is unset). An unknown name, or
// the name of a set that this build lacks or this processor does not run, chooses what nothing
// would: the fastest set that runs.
struct Chosen {
  const Kernels* kernels;
  bool known;     // requested names a set, whether or not it runs here
  bool honoured;  // requested is empty, or *kernels is the set it names
};
Chosen choose_kernels(std::string_view requested);

// The names that VIMBRO_KERNELS knows, in every build, the portable set first.
inline constexpr std::string_view kKernelNames[] = {"portable", "ssse3", "avx2", "avx512", "neon", "simd128"};

// The portable set, and the set of each instruction set, under its guard.
extern const Kernels kPortableKernels;
#if VIMBRO_KERNELS_SSSE3
extern const Kernels kSsse3Kernels;
#endif
#if VIMBRO_KERNELS_AVX2
extern const Kernels kAvx2Kernels;
#endif
#if VIMBRO_KERNELS_AVX512
extern const Kernels kAvx512Kernels;
#endif
#if VIMBRO_KERNELS_NEON
extern const Kernels kNeonKernels;
#endif
#if VIMBRO_KERNELS_SIMD128
extern const Kernels kSimd128Kernels;
#endif

// The portable multiply_add, which the other sets also use for the bytes after their last
// vector (portable.cpp).
void multiply_add_portable(unsigned char* dst, const unsigned char* src, unsigned char factor,
                           std::size_t size);

// XXH3's loop as the target builds it, and with AVX2, AVX-512 and WebAssembly SIMD (xxh3_*.cpp).
void update_check_portable(void* state, const void* data, std::size_t size);
#if VIMBRO_KERNELS_AVX2
void update_check_avx2(void* state, const void* data, std::size_t size);
#endif
#if VIMBRO_KERNELS_AVX512
void update_check_avx512(void* state, const void* data, std::size_t size);
#endif
#if VIMBRO_KERNELS_SIMD128
void update_check_simd128(void* state, const void* data, std::size_t size);
#endif

// Encodes groups groups of 3 bytes at in into 4 digits each at out.
void encode_groups(const unsigned char* in, std::size_t groups, char* out);
// The tail group of the last 1 or 2 bytes: 2 or 3 digits at out, zero fill bits in front.
// Returns the number of digits written (0 for any other count).
std::size_t encode_tail(const unsigned char* in, std::size_t count, char* out);
// Decodes groups groups of 4 digits at digits into 3 bytes each at out. False when a character
// is not a digit; out then holds nothing of use.
bool decode_groups(const char* digits, std::size_t groups, char* out);

// The scalar line codec (scalar_line.cpp).
// The column, from 1, of the first character of text that is not a digit; 0 when all are.
std::size_t first_bad_column(std::string_view text);
// Decodes the digits of a body line of at most 67 characters: full groups, then a tail group of
// 2 or 3 digits. Returns the number of bytes written to out, or the fault (line left as 0): a
// length that no last body line has (kBadLastLine), a character that is no digit
// (kBadCharacter, its column), a tail group with bits beyond its bytes (kBadTail).
struct Decoded {
  std::size_t bytes = 0;
  std::optional<Fault> fault;
};
Decoded decode_line(std::string_view digits, char* out);

}  // namespace vimbro::detail
