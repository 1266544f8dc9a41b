// A scratch file: work that must not stay in memory (a rebuild from repair data) written and read
// at offsets, in the system's folder for temporary files. It has no name where the system has
// unnamed files, and is gone when closed. One implementation per system: posix/scratch.cpp,
// win32/scratch.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates it, empty, in $TMPDIR or /tmp (on Windows the folder GetTempPathW names); an open
  // one is closed first. Returns 0 or the errno of the creation.
  int create();
  // Writes all size bytes at offset; 0 or an errno (ENOSPC for a write that took nothing). A
  // file not open: EBADF.
  int write_at(std::uint64_t offset, const void* data, std::size_t size);
  // Reads size bytes at offset into data; bytes past its end read as zero. 0 or an errno.
  int read_at(std::uint64_t offset, void* data, std::size_t size) const;
  // Empties it; 0 or an errno.
  int clear();
  void close();
  bool is_open() const { return handle_ != kClosed; }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a file descriptor, or on Windows a HANDLE
};

}  // namespace platform
