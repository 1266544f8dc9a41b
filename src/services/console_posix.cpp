// The console writer over POSIX: standard output, one write(2) per text.
#include <unistd.h>

#include "console_writer.h"
#include "platform/posix/descriptors.h"

namespace services {

// One write(2) in the normal case. A short write to a terminal or pipe is continued so that the
// text is never cut in the middle; any error is dropped, as the console has no failure.
void write_console(std::string_view text) { posix::write_fully(STDOUT_FILENO, text.data(), text.size()); }

}  // namespace services
