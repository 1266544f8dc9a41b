// Which names the system lets a plain file have, and how it parts a path. One implementation per system:
// posix/names.cpp, win32/names.cpp.
#pragma once

#include <string_view>

namespace platform {

// Whether a name from a header names a plain file here. Windows refuses devices (CON, nul.txt),
// ":" (alternate data streams), a trailing dot or blank, < > " | ? * and names that are not UTF-8.
bool names_plain_file(std::string_view name);

// The name of the file that path names, as this system parts a path: what follows its last "/"
// (POSIX), or its last "/" or "\" or a drive prefix such as "C:" (Windows). "" when path ends in a
// separator.
std::string_view own_name(std::string_view path);

}  // namespace platform
