// The places a tool's output can go, each a small type that talks to the system: a stream
// (standard output, an existing device or pipe), an unnamed file that takes its name only when it
// is complete, and a temporary file beside its destination that is renamed into place. Each
// reports 0 or an errno value, never words: the tools word their messages. Which one a tool
// uses is its own, portable choice (src/tools-common/output.h). One implementation per system:
// posix/destinations.cpp, win32/destinations.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What every destination does once it is open. A destination is opened by its own type's call;
// write(), commit() and abandon() on one that is not open are refused with EBADF (abandon()
// does nothing).
class Destination {
 public:
  Destination() = default;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  // Writes all size bytes, with as many system calls as the system needs (a pipe may take fewer
  // bytes than asked). Returns 0 or the errno of the write that failed (ENOSPC for a write that
  // took nothing); after a failure the destination is to be abandoned. Every destination of the
  // system writes its descriptor or handle the same way; a stand-in (in tests) may override it.
  virtual int write(const char* data, std::size_t size);
  // Makes the output final: closes it and, for a file, gives it its name. Returns 0 or an errno;
  // either way the destination is closed afterwards, and a file that failed leaves nothing.
  virtual int commit() = 0;
  // Drops the output: a file is removed, its destination stays as it was; a stream is closed and
  // keeps what reached it. The destination is closed afterwards.
  virtual void abandon() = 0;

  bool is_open() const { return handle_ != kClosed; }

 protected:
  // A file descriptor, or on Windows a HANDLE.
  static constexpr std::intptr_t kClosed = -1;
  ~Destination() = default;
  std::intptr_t handle_ = kClosed;
};

// Standard output ("-") or an existing device or pipe, written in place: what is written stays
// written. (A FIFO without a reader yet is waited for at open(), as every writer waits.)
class Stream final : public Destination {
 public:
  Stream() = default;
  ~Stream() { abandon(); }

  // Opens name for writing, never creating it; an open stream is abandoned first. Returns 0 or
  // the errno of the open (EBADF for standard output closed when the program started).
  int open(const std::string& name);
  // Closes the stream (never standard output itself); 0 or the errno of the close.
  int commit() override;
  void abandon() override;

 private:
  bool owned_ = false;  // false for standard output, which stays open
};

// A new file with no name in its destination's folder, which gets the destination's name at
// commit(): no one sees it before, and no crash, even SIGKILL, can leave it behind. Windows has
// no unnamed files: there create() refuses with EOPNOTSUPP, making no system call.
class UnnamedFile final : public Destination {
 public:
  UnnamedFile() = default;
  ~UnnamedFile() { abandon(); }

  // Creates the file that is to become destination; an open one is abandoned first. Returns 0,
  // EOPNOTSUPP where the system or the folder's file system has no unnamed files (a temporary
  // file serves then), ENAMETOOLONG for a destination longer than PATH_MAX, or the errno of the
  // creation (ENOENT for a missing folder).
  int create(const std::string& destination, bool replace);
  // Closes the file, after a check that the file system took every write, and names it: without
  // replace never over a name that appeared meanwhile (EEXIST); with replace over what has the
  // name, a symbolic link included, never following it. The ending signals wait for the two
  // calls that replace (posix/ending_signals.h), so that only SIGKILL between them can leave the
  // link's temporary name .vimbro-link-*.tmp.
  int commit() override;
  void abandon() override;

 private:
  std::string destination_;
  bool replace_ = false;
};

// A new file under a temporary name beside its destination (.vimbro-output-*.tmp), renamed into
// place at commit(). While it is open, the ending signals remove it (platform/signals.h); only
// SIGKILL can leave it.
class TemporaryFile final : public Destination {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { abandon(); }

  // Creates the temporary file; an open one is abandoned first. Returns 0, ENAMETOOLONG for a
  // name too long for what an ending signal removes, or the errno of the creation.
  int create(const std::string& destination, bool replace);
  // Closes the file and moves it onto destination: without replace never over a name that
  // appeared meanwhile (EEXIST). On failure the temporary file is removed.
  int commit() override;
  void abandon() override;

  // The temporary name while the file is open; empty otherwise.
  const std::string& temporary_name() const { return temporary_; }

 private:
  std::string destination_;
  std::string temporary_;
  bool replace_ = false;
};

}  // namespace platform
