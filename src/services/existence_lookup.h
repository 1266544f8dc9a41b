// What the existence test asks the platform: whether a path is a regular file, and whether a
// folder holds a regular file whose name matches a pattern of ? and *.
#pragma once

#include <string>
#include <string_view>

namespace services {

// The characters that end a folder's name in a path.
extern const char* const kFolderSeparators;

bool is_regular_file(const std::string& path);

// directory is "" for the current folder, or ends in a separator.
bool any_regular_file_matches(const std::string& directory, std::string_view pattern);

}  // namespace services
