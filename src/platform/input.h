// An input read as it comes: a file, a pipe, a terminal, a device or standard input, one system
// read per call. One implementation per system: posix/input.cpp, win32/input.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What one read gave: size bytes (0 at the end of the input), or an errno.
struct Read {
  std::size_t size = 0;
  int error = 0;
};

class Input {
 public:
  Input() = default;
  ~Input() { close(); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens name for reading, "-" being standard input; an open input is closed first. Returns 0
  // or an errno: EISDIR for a folder, EBADF for standard input closed when the program started,
  // on Windows EILSEQ for a name that is not UTF-8, or the errno of the open.
  int open(const std::string& name);
  // One read of up to size bytes into data. The end of the input is a read of 0 bytes; on
  // Windows so is a pipe whose writer has gone. A read on an input that is not open: EBADF.
  Read read(char* data, std::size_t size) const;
  // Closes the input (never standard input itself).
  void close();

 private:
  std::intptr_t handle_ = -1;  // a file descriptor, or on Windows a HANDLE
  bool owned_ = false;
};

}  // namespace platform
