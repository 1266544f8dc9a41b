// What the classic program's existence test asks the system: whether a path is a regular file,
// and whether a folder holds a regular file whose name matches a pattern of ? and *. One
// implementation per system: posix/listing.cpp, win32/listing.cpp.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The characters that end a folder's name in a path: "/" on POSIX; "/", "\" and a drive's ":"
// on Windows, where "C:*.txt" looks in drive C's current folder.
extern const char* const kFolderNameEnds;

// Whether path names a regular file; a symbolic link to one counts, a dangling one does not.
// Windows: one whose attributes mark it as no folder, device, hidden or system file. A path
// with a zero byte (or on Windows one that is not UTF-8) names none: false.
bool regular_file_exists(const std::string& path);

// Whether the folder directory ("" for the current folder, else ending in one of
// kFolderNameEnds) holds a regular file, as regular_file_exists() means it, whose name matches
// pattern: ? is any one character, * any run of characters, every other character stands for
// itself. POSIX compares bytes; Windows compares the long names (never the 8.3 short names) in
// any letter case. A folder that cannot be listed holds none, nor does a directory or pattern
// with a zero byte: false.
bool any_regular_file_matches(const std::string& directory, std::string_view pattern);

}  // namespace platform
