// A module for the tests and the benchmarks of the WebAssembly build (never shipped): every kernel
// set the build has, by index, so that the SIMD128 set is held to the portable one on the same
// data and timed beside it; and the library's own streaming calls (the C interface) with the
// set it chooses.
#include <cstddef>
#include <vector>

#include "kernels/kernels.h"
#include "vimbro/c.h"

namespace {

const std::vector<vimbro::detail::Kernels>& sets() {
  static const std::vector<vimbro::detail::Kernels> all = vimbro::detail::supported_kernels();
  return all;
}

}  // namespace

extern "C" {

// The number of kernel sets, the portable one first.
__attribute__((used)) int vimbro_kernels_count() { return static_cast<int>(sets().size()); }

// The name of set index, a zero-terminated string; NULL for an index out of range.
__attribute__((used)) const char* vimbro_kernels_name(int index) {
  if (index < 0 || index >= vimbro_kernels_count()) return nullptr;
  return sets()[static_cast<std::size_t>(index)].name;
}

// The name of the set the library uses.
__attribute__((used)) const char* vimbro_kernels_chosen() { return vimbro::detail::best_kernels().name; }

// Set index's encode_lines: lines full lines of 51 bytes at in to 70 bytes each at out. Nothing
// for an index out of range.
__attribute__((used)) void vimbro_kernels_encode(int index, const unsigned char* in, std::size_t lines,
                                                 char* out) {
  if (index < 0 || index >= vimbro_kernels_count()) return;
  sets()[static_cast<std::size_t>(index)].encode_lines(in, lines, out);
}

// Set index's decode_lines: the number of leading clean lines; SIZE_MAX for an index out of range.
__attribute__((used)) std::size_t vimbro_kernels_decode(int index, const char* text, std::size_t stride,
                                                        std::size_t lines, char* out) {
  if (index < 0 || index >= vimbro_kernels_count()) return static_cast<std::size_t>(-1);
  return sets()[static_cast<std::size_t>(index)].decode_lines(text, stride, lines, out);
}

}  // extern "C"
