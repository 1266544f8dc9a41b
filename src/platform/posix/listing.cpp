// The existence test's look-ups over POSIX: stat(2), and fnmatch(3) over a folder's entries.
#include <memory>
#include <string>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "platform/listing.h"

namespace platform {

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

// A zero byte would end the name early, so that another file would be asked about.
bool has_zero_byte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

const char* const kFolderNameEnds = "/";

bool regular_file_exists(const std::string& path) {
  struct stat status;
  return !has_zero_byte(path) && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool any_regular_file_matches(const std::string& directory, std::string_view pattern) {
  if (has_zero_byte(directory) || has_zero_byte(pattern)) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.empty() ? "." : directory.c_str()),
                                              ::closedir);
  if (!listing) return false;
  const std::string escaped = fnmatch_pattern(pattern);
  while (const dirent* entry = ::readdir(listing.get())) {
    if (::fnmatch(escaped.c_str(), entry->d_name, 0) == 0 && regular_file_exists(directory + entry->d_name))
      return true;
  }
  return false;
}

}  // namespace platform
