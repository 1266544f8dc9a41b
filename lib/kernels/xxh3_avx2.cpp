// XXH3's loop compiled for AVX2, for the avx2 set; empty where the build has no AVX2.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_AVX2

// Every header that xxhash.h includes, before the region.
#include <immintrin.h>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernels/kernels.h"

VIMBRO_TARGET_BEGIN("avx2")

// Every function of the header is static here, so none of them is shared with code that runs on
// processors without AVX2.
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include "xxhash.h"

namespace vimbro::detail {

void update_check_avx2(void* state, const void* data, std::size_t size) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

}  // namespace vimbro::detail

VIMBRO_TARGET_END

#endif
