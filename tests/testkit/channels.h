// What text channels do to an encoded text (quoting, indenting, space-stuffing, cutting lines at
// a width, a byte-order mark, character references), line by line, and what the decoder should
// then say it undid; for the tests and the fuzz target that hold the decoder to undoing them.
#pragma once

#include <cstddef>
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

// The source of a web page: "<", ">" and "&" written as references.
inline void escape(ChannelText& text) {
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    std::string escaped;
    for (char c : text.lines[i]) {
      if (c == '<')
        escaped += "&lt;";
      else if (c == '>')
        escaped += "&gt;";
      else if (c == '&')
        escaped += "&amp;";
      else
        escaped += c;
    }
    text.referenced = text.referenced || (text.body(i) && escaped != text.lines[i]);
    text.lines[i] = escaped;
  }
}

inline void add_byte_order_mark(ChannelText& text) { text.bom = true; }

}  // namespace testkit
