// Reduction of header names to local file names, and their escaping for messages.
#include "vimbro/names.h"

namespace vimbro {

namespace {

bool is_control(unsigned char byte) { return byte < 32 || byte == 127; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::string> local_name(std::string_view header_name) {
  std::string_view name = header_name;
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') name.remove_prefix(2);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (char c : name)
    if (is_control(static_cast<unsigned char>(c))) return std::nullopt;
  return std::string(name);
}

std::string printable(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (is_control(byte) || byte >= 128) {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace vimbro
