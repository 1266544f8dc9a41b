// The choice of kernels: the processor is asked once, at the first use.
#include "kernels.h"

namespace vimbro::detail {

namespace {

#if defined(VIMBRO_X86_KERNELS)
bool has_ssse3() { return __builtin_cpu_supports("ssse3"); }
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#endif

const Kernels& choose() {
#if defined(VIMBRO_X86_KERNELS)
  if (has_avx2()) return kAvx2Kernels;
  if (has_ssse3()) return kSsse3Kernels;
#endif
#if defined(__wasm_simd128__)
  return kSimd128Kernels;  // an engine without SIMD would not have loaded the module
#endif
  return kPortableKernels;
}

}  // namespace

const Kernels& best_kernels() {
  static const Kernels& best = choose();
  return best;
}

std::vector<Kernels> supported_kernels() {
  std::vector<Kernels> sets = {kPortableKernels};
#if defined(VIMBRO_X86_KERNELS)
  if (has_ssse3()) sets.push_back(kSsse3Kernels);
  if (has_avx2()) sets.push_back(kAvx2Kernels);
#endif
#if defined(__wasm_simd128__)
  sets.push_back(kSimd128Kernels);
#endif
  return sets;
}

}  // namespace vimbro::detail
