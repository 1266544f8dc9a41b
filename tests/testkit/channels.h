// What text channels do to an encoded text, and what the decoder should then say it undid; for
// the tests and the fuzz target that hold the decoder to undoing them, and for the measure of
// what share of texts survives each channel (bench/channel_share.cpp). Line by line: quoting (a
// mail program's, Emacs's), indenting, space-stuffing, cutting lines at a width in bytes or in a
// terminal's columns, character references, the tags of an HTML <pre> block. Over the whole
// text: a byte-order mark, a mail's quoted-printable body, a terminal's log, UTF-16 and UTF-32.
// Each follows the program named beside it, and tests/library/channel_kit_test.cpp holds it to
// that program's own output in tests/fixtures/channels/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// A text as its lines, each remembering the line of the original text it came from, and the
// repairs that the channels applied so far make necessary.
struct ChannelText {
  std::vector<std::string> lines;
  std::vector<std::size_t> origin;
  std::size_t originals = 0;  // lines of the original
  // Of the original: the header line and the end marker (the envelope's lines stand outside).
  std::size_t header_line = 0;
  std::size_t end_line = 0;
  std::string frame;
  std::size_t cut_width = 0;
  bool stuffed = false;
  bool referenced = false;
  bool bom = false;
  // Emacs's quote: lines that began with ">" got ">" alone where the others got the frame's "> ".
  bool cited = false;
  // An HTML tag stood before the header line or after the end marker, on the same line.
  bool tagged = false;

  bool body(std::size_t i) const { return origin[i] >= header_line + 2 && origin[i] < end_line; }
  bool header(std::size_t i) const { return origin[i] == header_line; }
};

// The lines of text, split at CR LF, LF or CR; a line end at the very end (after a trailer) ends
// the last line, as it does for the decoder.
inline ChannelText channel_text(std::string_view text) {
  ChannelText result;
  std::string line;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (i == text.size() && i > 0 && (text[i - 1] == '\n' || text[i - 1] == '\r')) break;
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    if (line.starts_with("+++ZQFile:")) result.header_line = result.lines.size();
    if (line.starts_with("+++ZQEnd+++")) result.end_line = result.lines.size();
    result.origin.push_back(result.lines.size());
    result.lines.push_back(line);
    line.clear();
  }
  result.originals = result.lines.size();
  return result;
}

// The text again: its lines joined by line_end, none after the last (but after a trailer, the
// envelope's last line, as the encoder writes it).
inline std::string joined(const ChannelText& text, std::string_view line_end) {
  std::string result = text.bom ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    if (i > 0) result += line_end;
    result += text.lines[i];
  }
  if (text.end_line + 1 < text.originals) result += line_end;
  return result;
}

inline std::string without_trailing_blanks(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

// A mail reply or a code block: frame before every line; a line left with blanks at its end
// loses them, as mail programs and editors do.
// (Strings are built piece by piece: g++ 12 warns wrongly of an overlap in a + b in Release.)
inline void quote(ChannelText& text, std::string_view frame) {
  for (std::string& line : text.lines) {
    std::string quoted(frame);
    quoted += line;
    line = without_trailing_blanks(quoted);
  }
  std::string whole(frame);
  whole += text.frame;
  text.frame = whole;
}

// format=flowed: one blank before every line that begins with ">". When the header line gets it
// too, every line does (they are all quoted), and the blank is part of the frame.
inline void stuff(ChannelText& text) {
  bool header_stuffed = false, body_stuffed = false;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    if (!text.lines[i].starts_with('>')) continue;
    std::string stuffed(1, ' ');
    stuffed += text.lines[i];
    text.lines[i] = stuffed;
    header_stuffed = header_stuffed || text.header(i);
    body_stuffed = body_stuffed || text.body(i);
  }
  if (header_stuffed) {
    std::string frame(1, ' ');
    frame += text.frame;
    text.frame = frame;
  } else {
    text.stuffed = text.stuffed || body_stuffed;
  }
}

// A terminal without reflow or a form field: every line longer than width becomes pieces of
// width and the rest.
inline void cut(ChannelText& text, std::size_t width) {
  ChannelText result = text;
  result.lines.clear();
  result.origin.clear();
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string& line = text.lines[i];
    if (line.size() > width && text.body(i)) result.cut_width = width;
    std::size_t at = 0;
    do {
      result.lines.push_back(line.substr(at, width));
      result.origin.push_back(text.origin[i]);
      at += width;
    } while (at < line.size());
  }
  text = result;
}

// The reference that HTML gives "<", ">", "&", '"' or "'"; "" for every other character.
inline std::string_view reference_of(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return "";
  }
}

// The line with each of the characters in special written as its reference.
inline std::string with_references(std::string_view line, std::string_view special) {
  std::string escaped;
  for (const char c : line) {
    const std::string_view reference = special.find(c) == std::string_view::npos ? "" : reference_of(c);
    if (reference.empty())
      escaped += c;
    else
      escaped += reference;
  }
  return escaped;
}

inline void escape_characters(ChannelText& text, std::string_view special) {
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    std::string escaped = with_references(text.lines[i], special);
    text.referenced = text.referenced || (text.body(i) && escaped != text.lines[i]);
    text.lines[i] = escaped;
  }
}

// The source of a web page: "<", ">" and "&" written as references.
inline void escape(ChannelText& text) { escape_characters(text, "<>&"); }

inline void add_byte_order_mark(ChannelText& text) { text.bom = true; }

// A reply yanked in Emacs's message-mode (message-yank-original, Emacs 28): the empty lines at the
// start and the end of the text dropped, then "> " before every line (message-yank-prefix), but
// ">" alone before a line that begins with ">" (message-yank-cited-prefix) and before an empty
// one (message-yank-empty-prefix). The line above the quote that names the writer ("Anna
// <anna@example.org> writes:") and the blank line after it are the caller's to add. When the
// header line begins with ">", every line of the section does, and ">" joins the frame.
inline void emacs_quote(ChannelText& text) {
  while (!text.lines.empty() && text.lines.front().empty()) {
    text.lines.erase(text.lines.begin());
    text.origin.erase(text.origin.begin());
  }
  while (!text.lines.empty() && text.lines.back().empty()) {
    text.lines.pop_back();
    text.origin.pop_back();
  }
  bool header_cited = false;
  bool body_cited = false;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const bool cited = text.lines[i].starts_with('>');
    std::string quoted(cited || text.lines[i].empty() ? ">" : "> ");
    quoted += text.lines[i];
    text.lines[i] = quoted;
    header_cited = header_cited || (cited && text.header(i));
    body_cited = body_cited || (cited && text.body(i));
  }
  std::string frame(header_cited ? ">" : "> ");
  frame += text.frame;
  text.frame = frame;
  if (!header_cited) text.cited = text.cited || body_cited;
}

// The text inside an HTML element, its tags on the text's own first and last lines, as a page's
// source has them when the text was pasted between "<PRE>" and "</PRE>".
inline void tag(ChannelText& text, std::string_view open, std::string_view close) {
  if (text.lines.empty()) return;
  std::string first(open);
  first += text.lines.front();
  text.lines.front() = first;
  text.lines.back() += close;
  // The decoder tells the tags that stand before the header line, or before the prelude on the
  // line above it.
  text.tagged =
      text.tagged || text.origin.front() == text.header_line || text.origin.front() + 1 == text.header_line;
}

// A code block in the HTML that pandoc writes (pandoc 2.17, from Markdown's fenced or indented
// code block): "<", ">", "&", '"' and "'" as references, "<pre><code>" before the first line and
// "</code></pre>" after the last, on the same lines. Pandoc reads CR LF as LF and writes LF: join
// the lines with "\n".
inline void pandoc_code_block(ChannelText& text) {
  escape_characters(text, "<>&\"'");
  tag(text, "<pre><code>", "</code></pre>");
}

// A code point of UTF-8 text and the bytes it takes.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// The code point that begins at text[at] (at < text.size()); nothing when the bytes there are no
// UTF-8: a stray continuation byte, a sequence cut short, an overlong form, a surrogate, or a
// value beyond U+10FFFF, as iconv refuses them.
inline std::optional<CodePoint> code_point_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return CodePoint{lead, 1};
  CodePoint point;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    point = {static_cast<char32_t>(lead & 0x1F), 2};
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    point = {static_cast<char32_t>(lead & 0x0F), 3};
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    point = {static_cast<char32_t>(lead & 0x07), 4};
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (point.length > text.size() - at) return std::nullopt;
  for (std::size_t i = 1; i < point.length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    point.value = (point.value << 6) | (byte(at + i) & 0x3F);
  }
  if (point.value < least || point.value > 0x10FFFF || (point.value >= 0xD800 && point.value <= 0xDFFF))
    return std::nullopt;
  return point;
}

// The columns that a terminal gives a code point, as the C library's wcwidth() does for the
// scripts that names in the tests use: two for the East Asian wide ones (Hangul, the CJK
// ideographs, kana and punctuation, the fullwidth forms), none for a combining accent, one for
// every other (Latin letters with diacritics among them; emoji, wide in newer tables, are not).
inline std::size_t columns_of(char32_t c) {
  if (c >= 0x300 && c <= 0x36F) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || c == 0x2329 || c == 0x232A ||
                    (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
                    (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x2FFFD) ||
                    (c >= 0x30000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// A terminal pane of width columns (tmux 3.3) that showed every line, copied from its screen
// (tmux capture-pane -p): a line wider than the pane goes on in the next row; a wide character
// that does not fit in a row's last column starts the next row, and that column stays empty;
// every row loses the blanks at its end. A byte that is no UTF-8 takes one column. Refused
// (false, the text unchanged) below 2 columns, where a wide character fits in no row.
inline bool cut_columns(ChannelText& text, std::size_t width) {
  if (width < 2) return false;
  ChannelText result = text;
  result.lines.clear();
  result.origin.clear();
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string& line = text.lines[i];
    std::string row;
    std::size_t used = 0;
    for (std::size_t at = 0; at < line.size();) {
      const std::optional<CodePoint> point = code_point_at(line, at);
      const std::size_t length = point ? point->length : 1;
      const std::size_t columns = point ? columns_of(point->value) : 1;
      if (used + columns > width) {
        result.lines.push_back(without_trailing_blanks(row));
        result.origin.push_back(text.origin[i]);
        if (text.body(i)) result.cut_width = width;
        row.clear();
        used = 0;
      }
      row.append(line, at, length);
      used += columns;
      at += length;
    }
    result.lines.push_back(without_trailing_blanks(row));
    result.origin.push_back(text.origin[i]);
  }
  text = result;
  return true;
}

// The body of a mail in quoted-printable as Python's email package writes it (Python 3.11, a
// Charset whose body_encoding is QP: email.quoprimime.body_encode over the text's bytes, 76
// columns). Every byte but a printable ASCII one (" " to "~"), a tab or a line end becomes "=XX";
// of the 64 digits only "=" does ("=3D"). A line longer than 76 is cut after 75 with a soft line
// break, a closing "=", or before an escape that the cut would split (the escape's own "=" closes
// the piece then, and the escape starts the next). A blank or tab that ends a line becomes "=20"
// or "=09" where room allows, else goes after or before a soft break. Lines ended by CR LF, LF
// or CR are ended by LF; a line end at the end of the text stays.
inline std::string quoted_printable(std::string_view text) {
  constexpr std::size_t kLongest = 76;
  const auto escaped_byte = [](char c) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    std::string escape(1, '=');
    escape += kHex[byte >> 4];
    escape += kHex[byte & 15];
    return escape;
  };
  std::string escaped;
  for (const char c : text) {
    const bool plain = c == '\r' || c == '\n' || c == '\t' || (c >= ' ' && c <= '~' && c != '=');
    escaped += plain ? std::string(1, c) : escaped_byte(c);
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\r' && escaped[i] != '\n') {
      line += escaped[i];
      continue;
    }
    if (escaped[i] == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);

  std::vector<std::string> pieces;
  for (const std::string& whole : lines) {
    std::size_t start = 0;
    while (whole.size() - start > kLongest) {
      const std::size_t stop = start + kLongest - 1;
      if (whole[stop - 2] == '=') {
        pieces.push_back(whole.substr(start, stop - 1 - start));
        start = stop - 2;
      } else if (whole[stop - 1] == '=') {
        pieces.push_back(whole.substr(start, stop - start));
        start = stop - 1;
      } else {
        pieces.push_back(whole.substr(start, stop - start) + "=");
        start = stop;
      }
    }
    const char last = whole.empty() ? '\0' : whole.back();
    if (last != ' ' && last != '\t') {
      pieces.push_back(whole.substr(start));
      continue;
    }
    // The room left on the piece: the columns that the rest of the line leaves of 77.
    const std::size_t room = kLongest + 1 - (whole.size() - start);
    std::string piece = whole.substr(start, whole.size() - 1 - start);
    if (room >= 3) {
      piece += escaped_byte(last);
    } else if (room == 2) {
      piece += last;
      piece += "=\n";
    } else {
      piece += "=\n";
      piece += escaped_byte(last);
    }
    pieces.push_back(piece);
  }
  if (!escaped.empty() && (escaped.back() == '\r' || escaped.back() == '\n')) pieces.emplace_back();

  std::string body;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) body += '\n';
    body += pieces[i];
  }
  return body;
}

// A mail saved raw, its body text in quoted-printable: the header lines that Python's email
// package writes for it (email.mime.text.MIMEText with that Charset, From, To and Subject added,
// Message.as_string()), a blank line, the body.
inline std::string quoted_printable_mail(std::string_view text) {
  std::string mail =
      "Content-Type: text/plain; charset=\"utf-8\"\n"
      "MIME-Version: 1.0\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "From: Anna <anna@example.org>\n"
      "To: Ben <ben@example.org>\n"
      "Subject: the file\n"
      "\n";
  mail += quoted_printable(text);
  return mail;
}

// A reply as mutt (allow_8bit=no) and git send-email send one: the text's lines quoted with each
// frame of frames in turn (the first innermost), after the line "Anna wrote:" and before an empty
// line and "thanks", then the whole in a raw mail in quoted-printable (quoted_printable_mail()),
// whose soft line breaks come after the frame: what reply.py of tests/fixtures/channels writes.
inline std::string quoted_then_quoted_printable(std::string_view text, std::vector<std::string_view> frames) {
  ChannelText lines = channel_text(text);
  for (const std::string_view frame : frames) quote(lines, frame);
  std::string reply = "Anna wrote:\n";
  reply += joined(lines, "\n");
  if (!reply.ends_with('\n')) reply += '\n';
  reply += "\nthanks\n";
  return quoted_printable_mail(reply);
}

// A mail whose text is a part in base64, as Python's email package writes one (MIMEText with a
// UTF-8 Charset whose body encoding is BASE64, lines of 76): alone, or as the attachment of a
// multipart mail after a text part of its own (MIMEMultipart, its boundary
// "===============0123456789=="), each after the mailbox's "From " line when in_mailbox.
inline std::string base64_mail(std::string_view text, bool attached, bool in_mailbox = false) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t at = 0; at < text.size(); at += 3) {
    std::uint32_t group = static_cast<unsigned char>(text[at]) << 16;
    if (at + 1 < text.size())
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8;
    if (at + 2 < text.size()) group |= static_cast<unsigned char>(text[at + 2]);
    encoded += kAlphabet[group >> 18 & 63];
    encoded += kAlphabet[group >> 12 & 63];
    encoded += at + 1 < text.size() ? kAlphabet[group >> 6 & 63] : '=';
    encoded += at + 2 < text.size() ? kAlphabet[group & 63] : '=';
  }
  std::string body;
  for (std::size_t at = 0; at < encoded.size(); at += 76) {
    body += encoded.substr(at, 76);
    body += '\n';
  }
  const std::string part_headers =
      "Content-Type: text/plain; charset=\"utf-8\"\nMIME-Version: 1.0\nContent-Transfer-Encoding: base64\n";
  const std::string people = "From: Anna <anna@example.org>\nTo: Ben <ben@example.org>\nSubject: the file\n";
  std::string mail = in_mailbox ? "From anna@example.org Mon Jan  1 10:00:00 2024\n" : "";
  if (!attached) {
    mail += part_headers;
    mail += people;
    mail += '\n';
    mail += body;
    return mail;
  }
  const std::string boundary = "===============0123456789==";
  mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\nMIME-Version: 1.0\n";
  mail += people;
  mail += "\n--" + boundary + "\n";
  mail +=
      "Content-Type: text/plain; charset=\"us-ascii\"\nMIME-Version: 1.0\nContent-Transfer-Encoding: "
      "7bit\n\n";
  mail += "Here is the file.\n\n--" + boundary + "\n";
  mail += part_headers;
  mail += "Content-Disposition: attachment; filename=\"f.vim\"\n\n";
  mail += body;
  mail += "\n--" + boundary + "--\n";
  return mail;
}

// What a terminal shows of text that a program writes to it: its output processing (onlcr) turns
// every LF into CR LF, so that a text with CR LF comes as CR CR LF; a CR alone stays.
inline std::string terminal_output(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// The log that `script -q -c "cat FILE" LOG` (util-linux 2.38) writes from a terminal: the line
// that says when it started (started, without its LF), what the terminal showed, a line end, and
// the line that says when it ended (done).
inline std::string typescript(std::string_view text, std::string_view started, std::string_view done) {
  std::string log(started);
  log += '\n';
  log += terminal_output(text);
  log += '\n';
  log += done;
  log += '\n';
  return log;
}

enum class ByteOrder { kLittleEndian, kBigEndian };

// The low bytes of a code unit of UTF-16 or UTF-32, in that order.
inline void append_unit(std::string& out, std::uint32_t unit, std::size_t bytes, ByteOrder order) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::kBigEndian ? bytes - 1 - i : i);
    out += static_cast<char>((unit >> shift) & 0xFF);
  }
}

// UTF-8 text as UTF-16 or UTF-32 (unit_bytes 2 or 4) in that byte order, after a byte-order mark
// (U+FEFF) when mark is set. Nothing when text is no UTF-8.
inline std::optional<std::string> wide_text(std::string_view text, std::size_t unit_bytes, ByteOrder order,
                                            bool mark) {
  std::string out;
  if (mark) append_unit(out, 0xFEFF, unit_bytes, order);
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<CodePoint> point = code_point_at(text, at);
    if (!point) return std::nullopt;
    if (unit_bytes == 2 && point->value >= 0x10000) {
      const std::uint32_t above = point->value - 0x10000;
      append_unit(out, 0xD800 + (above >> 10), 2, order);
      append_unit(out, 0xDC00 + (above & 0x3FF), 2, order);
    } else {
      append_unit(out, point->value, unit_bytes, order);
    }
    at += point->length;
  }
  return out;
}

// text as iconv -f UTF-8 -t UTF-16LE (or UTF-16BE) writes it, with a byte-order mark if asked
// (iconv -t UTF-16 writes the mark, then little-endian on this machine, as -t UTF-32 does).
// Nothing when text is no UTF-8, which iconv refuses too.
inline std::optional<std::string> utf16(std::string_view text, ByteOrder order, bool mark) {
  return wide_text(text, 2, order, mark);
}
inline std::optional<std::string> utf32(std::string_view text, ByteOrder order, bool mark) {
  return wide_text(text, 4, order, mark);
}

}  // namespace testkit
