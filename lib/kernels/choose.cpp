// The choice of kernels: the processor is asked once, at the first use.
#include "kernels.h"

namespace vimbro::detail {

namespace {

#if defined(VIMBRO_X86_KERNELS)
bool has_ssse3() { return __builtin_cpu_supports("ssse3"); }
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#else
bool has_ssse3() { return false; }
bool has_avx2() { return false; }
#endif

const Kernels& choose() {
  if (has_avx2()) return kAvx2Kernels;
  if (has_ssse3()) return kSsse3Kernels;
  return kPortableKernels;
}

}  // namespace

const Kernels& best_kernels() {
  static const Kernels& best = choose();
  return best;
}

std::vector<Kernels> supported_kernels() {
  std::vector<Kernels> sets = {kPortableKernels};
  if (has_ssse3()) sets.push_back(kSsse3Kernels);
  if (has_avx2()) sets.push_back(kAvx2Kernels);
  return sets;
}

}  // namespace vimbro::detail
