// What the programs ask about files by name, before they open one. One implementation per
// system: posix/files.cpp, win32/files.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Whether destination is standard output ("-") or an existing device or pipe: something to
// write in place, which has no file to replace.
bool is_stream(const std::string& destination);

// Whether something, a symbolic link included, has the name destination.
bool exists(const std::string& destination);

// Whether destination is a folder itself (not a symbolic link to one, which -f replaces).
bool is_folder(const std::string& destination);

// Whether files can be made in the folder name (a symbolic link to one counts): 0, or ENOENT for
// nothing of that name, ENOTDIR for something that is not a folder, EACCES for one the program
// may not write in, or another errno of the question.
int writable_folder(const std::string& name);

// Whether input ("-": standard input) and destination ("-": standard output) are one regular
// file, as in "vimbro-encode f >> f": writing the stream would feed the input without end.
bool same_regular_file(const std::string& input, const std::string& destination);

// The size of name ("-": standard input) when it is a regular file; else nothing.
std::optional<std::uint64_t> regular_file_size(const std::string& name);

}  // namespace platform
