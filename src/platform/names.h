// Which names the system lets a plain file have. One implementation per system:
// posix/names.cpp, win32/names.cpp.
#pragma once

#include <string_view>

namespace platform {

// Whether a name from a header names a plain file here. Windows refuses devices (CON, nul.txt),
// ":" (alternate data streams), a trailing dot or blank, < > " | ? * and names that are not UTF-8.
bool names_plain_file(std::string_view name);

}  // namespace platform
