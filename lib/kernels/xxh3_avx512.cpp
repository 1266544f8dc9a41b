// XXH3's loop compiled for AVX-512, for the avx512 set; empty where the build has no AVX-512.
#include "kernels/guards.h"

#if VIMBRO_KERNELS_AVX512

// Every header that xxhash.h includes, before the region.
#include <immintrin.h>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernels/kernels.h"

VIMBRO_AVX512_BEGIN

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

VIMBRO_AVX512_END

#endif
