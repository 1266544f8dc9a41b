// The file requests of the classic program: each is one request to the system (or as few as the
// refusals below need), with no buffer, and returns its result with the system's error code of
// it. Names are byte strings (UTF-8 on Windows, which hands them to the system as wide names).
// One implementation per system: posix/file_requests.cpp, win32/file_requests.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// A POSIX file descriptor or a Win32 handle, as a number; kNoFile stands for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The result of one request, and the system's error code of it: an errno value, or on Windows a
// Win32 error code; 0 when the request succeeded.
template <typename Value>
struct RequestResult {
  Value value;
  int error = 0;
};

// The system's error codes for the refusals that the callers make themselves: a bad argument
// (EINVAL, ERROR_INVALID_PARAMETER), a handle that is no open file (EBADF,
// ERROR_INVALID_HANDLE), a full medium (ENOSPC, ERROR_DISK_FULL).
extern const int kInvalidArgumentError;
extern const int kBadHandleError;
extern const int kDiskFullError;

enum class Access { kRead, kWrite, kReadWrite };

// Opens the existing file name for access. A folder is refused (EISDIR; on Windows the system
// refuses it). A name with a zero byte, or on Windows one that is not UTF-8, names no file
// (ENOENT, ERROR_FILE_NOT_FOUND). Returns the handle, or kNoFile with the error.
RequestResult<FileHandle> open_existing(std::string_view name, Access access);

// Creates name, or empties the existing file of that name, open for reading and writing. An
// existing file that may not be written is refused and left as it is, as it is for root (or an
// administrator) too: POSIX: no write permission bit (EACCES); Windows: the read-only attribute
// or a device name such as NUL or con.txt (ERROR_ACCESS_DENIED). A folder or a name in a missing
// folder is refused by the system. POSIX: an existing device or pipe (a FIFO, /dev/stdout on a
// pipe) is not emptied but opened anew for writing alone, so that this process is no reader of
// its own output and a reader that leaves makes the next write fail; a named FIFO without a
// reader is waited for. Windows: anything that is not a file on a disk is refused
// (ERROR_ACCESS_DENIED). Returns the handle, or kNoFile with the error.
RequestResult<FileHandle> create_or_empty(std::string_view name);

// One read of count bytes into the front of buffer; the rest of buffer keeps its bytes. count
// may be buffer.size() + 1: the request is still one, and the last byte read is counted but not
// kept. A larger count is refused without a request (kInvalidArgumentError). Returns the number
// of bytes read, 0 at the end of the input (on Windows also when the writer of a pipe has
// closed it), or 0 with the error.
RequestResult<std::size_t> read_once(FileHandle handle, std::span<char> buffer, std::size_t count);

// One write of bytes. Returns the number of bytes the system accepted, which may be fewer with
// no error (a full medium), or the count with the error of a failed write (0 on POSIX).
RequestResult<std::size_t> write_once(FileHandle handle, std::string_view bytes);

// Closes handle, which open_existing() or create_or_empty() returned and which is not yet
// closed; kNoFile, or any negative number, is refused without a request (kBadHandleError).
// POSIX: not retried after a signal, as the descriptor is released by then. Returns true, or
// false with the error.
RequestResult<bool> close_file(FileHandle handle);

// Whether name names the very file that handle has open: POSIX: the same device and inode;
// Windows: the same volume and file index. Any of its names counts (hard and symbolic links). A
// name that names nothing: false.
bool is_same_file(FileHandle handle, std::string_view name);

}  // namespace platform
