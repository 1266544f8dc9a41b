// What channels did to a section's text that the decoder undid, and its words.
//
// The streaming decoder (decoder.h) tells a section's repairs through Decoder::repairs();
// decode() keeps them in each Section.
//
// Contract: Repairs is a plain value; frame() and describe() take any value of it (a
// frame_length beyond kMaxFrame is read as kMaxFrame; an encoding beyond TextEncoding's values has
// no words) and never fail.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "api.h"

namespace vimbro {

// The longest frame taken off a section's lines. A header line behind a longer run of ">",
// blanks and tabs is text outside sections, as it was before frames were taken off.
inline constexpr std::size_t kMaxFrame = 64;

// The encoding a text was read in. Windows editors, older PowerShell's ">" and iconv save a text
// as UTF-16 or UTF-32; the decoder reads such a text as what it is and decodes its characters.
enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// What channels did to a section's text that the decoder undid. A section that needed none
// decodes exactly as it would without these repairs; none of them is used on a section that then
// fails a check (it is reported as damaged instead).
struct Repairs {
  // The frame standing before "+++ZQFile: " on the header line and taken off every line of the
  // section: a mail quote ("> ", "> > ", ">"), an indentation (four blanks, a tab), a patch's "+"
  // before each line (with a quote around it: "> +"). A line that
  // lost its trailing blanks carries the frame without them. Empty: the lines stood as they are.
  std::array<char, kMaxFrame> frame_text{};
  std::size_t frame_length = 0;
  // The width W at which the section's lines were cut (every 68-digit line came as pieces of W
  // and a last piece of 68 mod W, the last body line likewise) and joined back; 0: not cut.
  std::size_t cut_width = 0;
  bool byte_order_mark = false;       // a UTF-8 byte-order mark stood before the header, line 1
  bool space_stuffing = false;        // one blank came off before body lines beginning with ">"
  bool character_references = false;  // "&lt;", "&gt;" and "&amp;" in body lines were undone
  // Lines that began with ">" were quoted with ">" alone where the others got the frame "X> ", as
  // some mail programs quote: ">>..." stood for "> >...".
  bool bare_quotes = false;
  bool html_tags = false;           // tags of a web page ("<pre><code>") stood before it and after it
  bool terminal_line_ends = false;  // its lines ended in CR CR LF, as a terminal's log writes CR LF
  // Its body lines came as a mail saved with its quoted-printable transfer encoding: "=3D" for
  // "=", soft line breaks.
  bool quoted_printable = false;
  // The quoted-printable came after the frame (a reply quoted, then sent in quoted-printable, as
  // mutt and git send-email send one): the rest of a line after a soft line break stood without
  // the frame.
  bool soft_breaks_after_frame = false;
  // The header name came in quoted-printable ("=C3=9Cbersicht.dat"), undone ("Übersicht.dat") and
  // checked so by the trailer.
  bool quoted_printable_name = false;
  // Its text was a mail's part in base64 (its Content-Transfer-Encoding said so), read decoded.
  bool base64_part = false;
  // Its body lines came in pieces of format=flowed mail with DelSp=yes: each piece but the last
  // ended in the blank of a soft line break, which was deleted when they were joined.
  bool flowed = false;
  // Its lines beginning with ">" were shown by a flowed reader, which draws each ">" of the quote
  // as "> ": "> > 9[6..." behind the frame "> " stood for "> >9[6...".
  bool flowed_quote = false;
  // Its long lines were wrapped by a pager that marks each row it wrapped onto with "+" (mutt's
  // built-in pager, `markers` set), copied from the screen: the rows were joined.
  bool screen_markers = false;
  // Its text was printed and read back (enscript or a2ps, ps2pdf, pdftotext; groff -Tutf8): the
  // typographic glyphs set for "`", "~" and "^" (U+2018, U+02DC, U+02C6) were mapped back.
  bool print_glyphs = false;
  // Its lines stood on pages: the form feeds and running headers between them were passed over.
  bool page_breaks = false;
  // The encoding the section's text was read in (texts of two encodings joined are read each in
  // its own: the one its header line was read in); with the mark of that encoding first in its
  // text (its mark is no UTF-8 byte-order mark, which is byte_order_mark), or known without one by
  // the zero bytes beside its ASCII characters (or, after a text of another encoding, by its
  // marker "+++ZQ").
  TextEncoding encoding = TextEncoding::kUtf8;
  bool encoding_mark = false;

  std::string_view frame() const noexcept {
    return {frame_text.data(), frame_length < kMaxFrame ? frame_length : kMaxFrame};
  }
  bool any() const noexcept {
    return frame_length != 0 || cut_width != 0 || byte_order_mark || space_stuffing || character_references ||
           bare_quotes || html_tags || terminal_line_ends || quoted_printable || soft_breaks_after_frame ||
           quoted_printable_name || base64_part || print_glyphs || page_breaks || flowed || flowed_quote ||
           screen_markers || encoding != TextEncoding::kUtf8;
  }
};

// The repairs in words, joined by ", ": quoted with "> ", lines cut at 60, read as UTF-16LE; ""
// for none.
VIMBRO_API std::string describe(const Repairs& repairs);

}  // namespace vimbro
