// What --version prints: the version from the generated vimbro/version.h, and the licence.
#include "version.h"

#include "vimbro/version.h"

namespace tools {

const char* version() { return VIMBRO_VERSION; }

const char* copyright_and_licence() {
  return "Copyright (c) 2026 the vimbro authors.\n"
         "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace tools
