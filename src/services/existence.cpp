// The existence test FILE: does a regular file of this name, or matching this pattern, exist?
#include <memory>
#include <string>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "services.h"

namespace services {

namespace {

std::string_view trimmed(std::string_view name) {
  std::size_t first = name.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  name.remove_prefix(first);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

bool is_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Only ? and * are wildcards: fnmatch's other special characters are made literal.
std::string fnmatch_pattern(std::string_view component) {
  std::string pattern;
  for (char c : component) {
    if (c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

bool any_regular_file_matches(const std::string& directory, std::string_view component) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.empty() ? "." : directory.c_str()),
                                              ::closedir);
  if (!listing) return false;
  const std::string pattern = fnmatch_pattern(component);
  while (const dirent* entry = ::readdir(listing.get())) {
    if (::fnmatch(pattern.c_str(), entry->d_name, 0) == 0 && is_regular_file(directory + entry->d_name))
      return true;
  }
  return false;
}

}  // namespace

bool FILE(std::string_view name) {
  name = trimmed(name);
  if (name.find('\0') != std::string_view::npos) return false;
  const std::size_t slash = name.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (component.find_first_of("?*") == std::string_view::npos) return is_regular_file(std::string(name));
  // directory keeps its trailing slash, so that directory + entry is the entry's path.
  const std::string directory(name.substr(0, name.size() - component.size()));
  return any_regular_file_matches(directory, component);
}

}  // namespace services
