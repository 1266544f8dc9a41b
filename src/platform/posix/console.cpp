// The console over POSIX: standard output, one write(2) per text.
#include <unistd.h>

#include "platform/console.h"
#include "platform/posix/descriptors.h"

namespace platform {

// One write(2) in the normal case; a short write to a terminal or pipe is continued.
void write_console(std::string_view text) { posix::write_fully(STDOUT_FILENO, text.data(), text.size()); }

}  // namespace platform
