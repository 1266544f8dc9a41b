// Reduction of header names to local file names, and their escaping for messages.
#include "vimbro/names.h"

namespace vimbro {

namespace {

bool is_control(unsigned char byte) { return byte < 32 || byte == 127; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether name holds, in UTF-8, a character that would show the name as another: a C1 control
// (U+0080 to U+009F); one that changes the direction of the text around it (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069): "invoice\u202Efdp.exe" lists as "invoiceexe.pdf";
// a line or paragraph separator (U+2028, U+2029), which breaks the line it is shown on; or one
// that shows as nothing (U+200B to U+200D, U+2060, U+FEFF): "a\u200Bb" lists as "ab", which is
// another file's name.
bool holds_hidden_control(std::string_view name) {
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(name[i]);
    const auto b1 = static_cast<unsigned char>(name[i + 1]);
    if (b0 == 0xc2 && b1 >= 0x80 && b1 <= 0x9f) return true;
    if (b0 == 0xd8 && b1 == 0x9c) return true;
    if (i + 2 >= name.size()) continue;
    const auto b2 = static_cast<unsigned char>(name[i + 2]);
    if (b0 == 0xef && b1 == 0xbb && b2 == 0xbf) return true;
    if (b0 != 0xe2) continue;
    // U+200B to U+200F, and U+2028 to U+202E.
    if (b1 == 0x80 && ((b2 >= 0x8b && b2 <= 0x8f) || (b2 >= 0xa8 && b2 <= 0xae))) return true;
    // U+2060, and U+2066 to U+2069.
    if (b1 == 0x81 && (b2 == 0xa0 || (b2 >= 0xa6 && b2 <= 0xa9))) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> local_name(std::string_view header_name) {
  std::string_view name = header_name;
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') name.remove_prefix(2);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (char c : name)
    if (is_control(static_cast<unsigned char>(c))) return std::nullopt;
  if (holds_hidden_control(name)) return std::nullopt;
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
