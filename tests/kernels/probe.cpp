// Prints the kernel sets that this machine runs, one a line, portable first: the build asks it
// when it is configured, to register the suites once for each set.
#include <cstdio>
#include <string>

#include "vimbro/kernels.h"

int main() {
  for (std::string_view name : vimbro::runnable_kernels()) std::printf("%s\n", std::string(name).c_str());
  return 0;
}
