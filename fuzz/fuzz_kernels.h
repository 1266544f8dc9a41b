// The fuzz targets' answer to VIMBRO_KERNELS: a value that the library could not honour ends the
// run before the first input, with status 2, so that no run fuzzes another set than it asked for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vimbro/kernels.h"

namespace fuzz {

inline void require_kernels_as_asked(const char* target) {
  const vimbro::KernelChoice choice = vimbro::kernel_choice();
  if (choice.honoured) return;
  std::fprintf(stderr, "%s: %s\n", target, vimbro::describe(choice).c_str());
  std::exit(2);
}

}  // namespace fuzz
