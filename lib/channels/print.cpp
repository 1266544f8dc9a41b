// The glyphs of a printed text mapped back, and its pages' running headers recognised.
#include "channels/print.h"

#include <array>

#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

struct Glyph {
  std::string_view utf8;
  char character;
};
// What enscript's and a2ps's PostScript fonts, read back by pdftotext, and groff's utf8 device
// make of the text's characters.
constexpr std::array<Glyph, 4> kGlyphs = {{
    {"\xE2\x80\x98", '`'},   // U+2018 LEFT SINGLE QUOTATION MARK
    {"\xE2\x80\x99", '\''},  // U+2019 RIGHT SINGLE QUOTATION MARK
    {"\xCB\x9C", '~'},       // U+02DC SMALL TILDE
    {"\xCB\x86", '^'},       // U+02C6 MODIFIER LETTER CIRCUMFLEX ACCENT
}};

const Glyph* glyph_at(std::string_view text) {
  for (const Glyph& glyph : kGlyphs)
    if (text.starts_with(glyph.utf8)) return &glyph;
  return nullptr;
}

}  // namespace

bool has_print_glyphs(std::string_view text) {
  for (std::size_t at = text.find_first_of("\xE2\xCB"); at != std::string_view::npos;
       at = text.find_first_of("\xE2\xCB", at + 1))
    if (glyph_at(text.substr(at)) != nullptr) return true;
  return false;
}

std::string_view undo_print_glyphs(std::string_view text, std::string& room) {
  room.clear();
  for (std::size_t at = 0; at < text.size();) {
    if (const Glyph* glyph = glyph_at(text.substr(at))) {
      room += glyph->character;
      at += glyph->utf8.size();
    } else {
      room += text[at++];
    }
  }
  return room;
}

bool is_running_header(std::string_view text) {
  if (text.starts_with(kEnvelopeMark)) return false;
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;  // a page's blank line
  const std::size_t last = text.find_last_not_of(" \t");
  const std::string_view words = text.substr(first, last - first + 1);
  if (words.find_first_of(" \t") != std::string_view::npos) return true;
  // A page's number alone.
  return words.size() <= 6 && words.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace vimbro::detail
