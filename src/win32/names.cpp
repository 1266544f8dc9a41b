// Device names and the other names Windows will not give a plain file.
#include "names.h"

#include <cctype>
#include <string>

namespace win32 {

bool names_device(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // The extension does not count, nor blanks before it.
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string base;
  for (char c : name) base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

bool is_no_plain_file_name(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
  if (name.find_first_of(":<>\"|?*") != std::string_view::npos) return true;
  return names_device(name);
}

}  // namespace win32
