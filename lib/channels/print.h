// The print stage of the channel layer: what a text printed and read back as text carries, undone.
// `enscript` or `a2ps` through `ps2pdf` and `pdftotext`, and `groff -Tutf8`, set the characters
// of a text in typographic glyphs and put its lines on pages:
//   "`" becomes U+2018 (a left single quote), "~" U+02DC (a small tilde), "^" U+02C6 (a
//   modifier circumflex), "'" U+2019 (no digit, mapped back so that the line's damage shows as
//   it stood);
//   each page after the first begins with a form feed; a running header (the file's name, a date
//   and the page's number) stands on that line or on lines of its own, and pdftotext without
//   -layout leaves an empty line before it.
// None of those glyphs is a digit or a character of an envelope line, so mapping them back never
// turns a line of the text into another one; a line behind a form feed is either the text's next
// line or the page's running header, which holds a blank and is no line of a section.
//
// The section reader maps every line but a header line (whose name is the file's own, and held to
// the envelope's name check as it stands) and passes over the page breaks inside a section.
//
// Contract: plain functions of a line; undo_print_glyphs writes only into room (no allocation
// once room holds a line's length).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vimbro::detail {

// Whether text holds one of the glyphs that printing makes of a text's characters.
bool has_print_glyphs(std::string_view text);

// text with those glyphs mapped back to the characters they were set for, into room.
std::string_view undo_print_glyphs(std::string_view text, std::string& room);

inline constexpr char kFormFeed = '\f';

// Whether text, a line behind a form feed, is a running header of a page: a line that holds a
// blank between other characters (the name, the date and the number stand apart), or a page's
// number alone. No line of a section does, but the envelope lines, which begin with "+++ZQ".
bool is_running_header(std::string_view text);

}  // namespace vimbro::detail
