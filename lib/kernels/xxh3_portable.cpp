// XXH3's loop for the portable set, as the compiler builds it for every processor of the target
// (SSE2 on x86-64, NEON on arm64, scalar elsewhere).
#include "kernels/kernels.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace vimbro::detail {

void update_check_portable(void* state, const void* data, std::size_t size) {
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

}  // namespace vimbro::detail
