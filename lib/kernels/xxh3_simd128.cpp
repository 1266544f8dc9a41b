// XXH3's loop for the simd128 set: xxHash's SSE2 code, which Emscripten's SSE2 header builds from
// WebAssembly SIMD instructions (this file alone is compiled with -msse2). A third faster than
// the scalar loop that the portable set has there. Empty outside WebAssembly.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_SIMD128

#include <emmintrin.h>

#include "kernels/kernels.h"

#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_SSE2
#include "xxhash.h"

namespace vimbro::detail {

void update_check_simd128(void* state, const void* data, std::size_t size) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

}  // namespace vimbro::detail

#endif
