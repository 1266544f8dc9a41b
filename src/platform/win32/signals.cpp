// The ending events over Win32.
#include <cstdlib>

#include "platform/signals.h"

namespace platform {

void end_as_broken_pipe() { std::_Exit(1); }

}  // namespace platform
