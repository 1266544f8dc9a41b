// The existence test's look-ups over POSIX: stat(2), and fnmatch(3) over a folder's entries.
#include <memory>
#include <string>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "existence_lookup.h"

namespace services {

namespace {

// Only ? and * are wildcards: fnmatch's other special characters are made literal.
std::string fnmatch_pattern(std::string_view component) {
  std::string pattern;
  for (char c : component) {
    if (c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

const char* const kFolderSeparators = "/";

bool is_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool any_regular_file_matches(const std::string& directory, std::string_view pattern) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.empty() ? "." : directory.c_str()),
                                              ::closedir);
  if (!listing) return false;
  const std::string escaped = fnmatch_pattern(pattern);
  while (const dirent* entry = ::readdir(listing.get())) {
    if (::fnmatch(escaped.c_str(), entry->d_name, 0) == 0 && is_regular_file(directory + entry->d_name))
      return true;
  }
  return false;
}

}  // namespace services
