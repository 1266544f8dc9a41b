// Reduction of header names to local file names, and their escaping for messages.
#include "vimbro/names.h"

#include <algorithm>
#include <iterator>

#include "common/hidden_characters.h"
#include "common/utf8.h"

namespace vimbro {

namespace {

// Takes an unsigned char so that bytes from 128 up, negative where char is signed, don't pass the
// test below 32. The callers cast first.
bool is_control(unsigned char byte) { return byte < 32 || byte == 127; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether a character would show a name as another (hidden_characters.h).
bool is_hidden_control(char32_t c) {
  return std::any_of(
      std::begin(detail::kHiddenCharacters), std::end(detail::kHiddenCharacters),
      [c](const detail::CodePointRange& range) { return c >= range.first && c <= range.last; });
}

// Whether name holds, in UTF-8, a character that would show it as another.
bool holds_hidden_control(std::string_view name) {
  for (std::string_view rest = name; !rest.empty();) {
    const detail::Utf8Character character = detail::next_utf8(rest);
    // A byte that is not UTF-8 comes back with valid false and is passed over, so a lone 0x85 is
    // no C1 control here, while the pair C2 85 (U+0085) is.
    if (character.valid && is_hidden_control(character.code_point)) return true;
    // The size is at least 1 while rest is not empty, so the loop ends.
    rest.remove_prefix(character.size);
  }
  return false;
}

// Each byte as printable() writes it.
void append_escaped(std::string& text, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += "\\x";
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
}

}  // namespace

std::optional<std::string> local_name(std::string_view header_name) {
  std::string_view name = header_name;
  // The last separator of either kind counts: "dir/sub\a.txt" gives "a.txt" on any platform.
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // Without a separator a drive may still lead: "C:a.txt" gives "a.txt".
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') name.remove_prefix(2);
  // Tested after the cuts, which can leave such a name: "dir/" and "C:" leave nothing, "a/.."
  // leaves "..".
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
    // With bytes from 128 up escaped too, the text is plain ASCII: "é" in UTF-8 becomes
    // "\xc3\xa9".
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

std::string printable_utf8(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (std::string_view rest = name; !rest.empty();) {
    const detail::Utf8Character character = detail::next_utf8(rest);
    const std::string_view bytes = rest.substr(0, character.size);
    // Only one-byte characters can be ASCII controls. "é" stays as it is, U+202E becomes
    // "\xe2\x80\xae", and a stray 0xff becomes "\xff".
    const bool shown = character.valid && !is_hidden_control(character.code_point) &&
                       !(character.size == 1 && is_control(static_cast<unsigned char>(bytes[0])));
    if (shown)
      text += bytes;
    else
      append_escaped(text, bytes);
    rest.remove_prefix(character.size);
  }
  return text;
}

}  // namespace vimbro
