// Which names name a plain file, over POSIX: every one that the library lets through; "/" alone
// parts a path.
#include "platform/names.h"

namespace platform {

bool names_plain_file(std::string_view) { return true; }

std::string_view own_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
