// The tools' answer to VIMBRO_KERNELS: a value that the library could not honour is an error.
#pragma once

#include <string_view>

#include "messages.h"
#include "vimbro/kernels.h"

namespace tools {

// True when the library runs the kernel set that VIMBRO_KERNELS asks for (or nothing is asked);
// otherwise says why on standard error, "program: VIMBRO_KERNELS: ...", and returns false.
inline bool kernels_as_asked(std::string_view program) {
  const vimbro::KernelChoice choice = vimbro::kernel_choice();
  if (choice.honoured) return true;
  say(program, vimbro::describe(choice));
  return false;
}

}  // namespace tools
