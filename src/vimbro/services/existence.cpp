// The existence test FILE: does a regular file of this name, or matching this pattern, exist?
// The name is trimmed and split here; the platform looks the file up.
#include <string>

#include "platform/listing.h"
#include "services.h"

namespace services {

namespace {

std::string_view trimmed(std::string_view name) {
  std::size_t first = name.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  name.remove_prefix(first);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

bool FILE(std::string_view name) {
  name = trimmed(name);
  if (name.find('\0') != std::string_view::npos) return false;
  const std::size_t slash = name.find_last_of(platform::kFolderNameEnds);
  const std::string_view component = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (component.find_first_of("?*") == std::string_view::npos)
    return platform::regular_file_exists(std::string(name));
  // directory keeps its trailing separator, so that directory + entry is the entry's path.
  const std::string directory(name.substr(0, name.size() - component.size()));
  return platform::any_regular_file_matches(directory, component);
}

}  // namespace services
