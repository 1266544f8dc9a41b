// vimbro: encodes a file into printable text. Usage: vimbro InputFile OutputFile
#include <cstdio>
#include <exception>

#include "driver.h"
#include "services.h"

int main(int argc, char* argv[]) {
  try {
    return services::START(argc, argv, encoder::VIMBRO);
  } catch (const std::exception& fault) {
    // Out of memory and the like: what was written stays written, and the run is not a success.
    std::fprintf(stderr, "vimbro: %s\n", fault.what());
    return 1;
  }
}
