// File descriptors over POSIX: the requests that every POSIX file of the project makes the same
// way, written once. Each retries only on EINTR, so that a caught signal does not turn into an
// error; every other failure is returned as it came.
#pragma once

#include <cerrno>
#include <cstddef>

#include <sys/types.h>
#include <unistd.h>

namespace posix {

// open(2) of path with flags | O_CLOEXEC (no descriptor of ours leaks into a child), retried
// while a signal interrupts it. Returns the descriptor, or -1 with errno set.
int open_retrying(const char* path, int flags, mode_t mode = 0);

// One read(2) of up to size bytes into data, retried while a signal interrupts it. Returns what
// read(2) returns: the count (0 at the end), or -1 with errno set. Inline: vimbro makes one of
// these for every 3 bytes it reads, and a call more for each is a few per cent of its time.
inline ssize_t read_retrying(int fd, void* data, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, data, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// One write(2) of size bytes from data, retried while a signal interrupts it. Returns what
// write(2) returns: the count, which may be short, or -1 with errno set. Inline, as reads are.
inline ssize_t write_retrying(int fd, const void* data, std::size_t size) {
  ssize_t written;
  do {
    written = ::write(fd, data, size);
  } while (written < 0 && errno == EINTR);
  return written;
}

// Writes all size bytes, with as many write(2) calls as the system needs (a pipe or a signal may
// take fewer bytes than asked). Returns 0, or the errno of the write that failed; ENOSPC when a
// write takes no byte at all, so that the loop cannot spin.
int write_fully(int fd, const char* data, std::size_t size);

}  // namespace posix
