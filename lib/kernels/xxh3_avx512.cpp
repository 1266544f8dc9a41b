// XXH3's loop compiled for AVX-512, for the avx512 set; empty where the build has no AVX-512.
#include "guards.h"

#if VIMBRO_KERNELS_AVX512

// Every header that xxhash.h includes, before the region.
#include <immintrin.h>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernels.h"

// GCC 12's AVX-512 intrinsics start from an undefined register, which its -Wmaybe-uninitialized
// takes for a fault in every function that inlines them; they are the compiler's own headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

VIMBRO_TARGET_BEGIN("avx512f,avx512bw,avx512vbmi")

// Every function of the header is static here, so none of them is shared with code that runs on
// processors without AVX-512.
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX512
#include "xxhash.h"

namespace vimbro::detail {

void update_check_avx512(void* state, const void* data, std::size_t size) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

}  // namespace vimbro::detail

VIMBRO_TARGET_END

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
