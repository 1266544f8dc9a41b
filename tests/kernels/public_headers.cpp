// The public headers as a C++17 program sees them, under the strictest warnings a user may turn
// on: built only, never run.
#include <vimbro/vimbro.h>

#include <cstddef>
#include <string>

std::size_t public_headers_compile();
std::size_t public_headers_compile() {
  std::size_t total = 0;
  for (std::string_view name : vimbro::runnable_kernels()) total += name.size();
  const vimbro::KernelChoice choice = vimbro::kernel_choice();
  return total + vimbro::describe(choice).size() + choice.active.size();
}
