// The channel stage of the decoder: what mail, web pages, editors and terminals do to one line
// of a text, recognised and undone: the blanks at its end, a byte-order mark, a frame of mail
// quotes or indentation, the character references of a web page's source, the tags around it
// and the blank of space-stuffing. (The cut of lines at a width spans lines: the section reader joins it.)
//
// Contract: plain functions of a line; none allocates or fails.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/text.h"  // without_trailing_blanks, which the stages use
#include "vimbro/format.h"
#include "vimbro/repairs.h"

namespace vimbro::detail {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the run of frame characters (">", blanks, tabs) at the start of text,
// kMaxFrame + 1 when longer.
std::size_t frame_length_of(std::string_view text);

// Whether text (after its frame) is a header line. The blank that ends "+++ZQFile: " goes with
// the trailing blanks when the name is empty.
bool is_header(std::string_view text);

// A body line after its frame: the digits to check and decode, and what finds a column of the
// line as it stands.
struct BodyLine {
  std::string_view digits;  // at most kLineDigits + 1 of them when references were undone
  std::size_t length = 0;   // of all its digits
  std::string_view source;  // the line after its frame, references not undone
  std::size_t frame = 0;    // the length of the frame before source
  bool stuffed = false;     // a blank came off the start
  bool undone = false;      // references in source were undone
};

// Room for a body line with its references undone, as far as a line can be and not be too long.
using UndoneLine = std::array<char, kLineDigits + 1>;

// content, a body line after a frame of frame bytes, with its references undone (into undone)
// and the blank of space-stuffing taken off.
BodyLine prepare_body_line(std::string_view content, std::size_t frame, UndoneLine& undone);

// The column, from 1, in the line as it stands, of the column-th digit of line.
std::size_t physical_column(const BodyLine& line, std::size_t column);

// The length of the run of tags that open a block of preformatted text ("<pre>", "<code>",
// "<tt>", "<samp>", "<kbd>", "<p>", in any mix and case, with or without attributes) at the
// start of text: what a web page's source puts on the line of a text's first line.
std::size_t opening_tags_length(std::string_view text);

// Where text holds the start of a marker or envelope line ("+++ZQ") after a blank: the lines of
// a text re-wrapped as a paragraph (fmt, an editor's fill, a page that shows it as one). No
// body line holds a "+", so inside a section this is never text of its own.
std::optional<std::size_t> joined_marker(std::string_view text);

// text without the run of closing tags of those blocks at its end ("</code></pre>"), as a web
// page's source puts them after a text's last line.
std::string_view without_closing_tags(std::string_view text);

}  // namespace vimbro::detail
