// File descriptors over POSIX: the requests that every POSIX file of the project makes the same
// way, written once.
#pragma once

#include <sys/types.h>

namespace posix {

// open(2) of path with flags | O_CLOEXEC (no descriptor of ours leaks into a child), retried
// while a signal interrupts it. Returns the descriptor, or -1 with errno set.
int open_retrying(const char* path, int flags, mode_t mode = 0);

}  // namespace posix
