// Device names and the other names Windows will not give a plain file, and how it parts a path.
#include "names.h"

#include <cctype>
#include <string>

#include "platform/names.h"
#include "wide.h"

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
  if (base == "CONIN$" || base == "CONOUT$") return true;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(base).substr(3);
  // The digits 1 to 9, and the superscripts 1, 2 and 3 (U+00B9, U+00B2, U+00B3) in UTF-8.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xc2\xb9" ||
         number == "\xc2\xb2" || number == "\xc2\xb3";
}

bool is_no_plain_file_name(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
  if (name.find_first_of(":<>\"|?*") != std::string_view::npos) return true;
  return names_device(name);
}

}  // namespace win32

namespace platform {

bool names_plain_file(std::string_view name) {
  return win32::wide(name) && !win32::is_no_plain_file_name(name);
}

std::string_view own_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos) return path.substr(separator + 1);
  const char first = path.empty() ? '\0' : path[0];
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return path.size() >= 2 && letter && path[1] == ':' ? path.substr(2) : path;
}

}  // namespace platform
