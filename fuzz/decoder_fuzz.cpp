// The library's decoder on arbitrary text, and on that text after channels (chosen by its last
// byte) quoted, stuffed, escaped or cut it, or saved it as UTF-16 or UTF-32, or (chosen by the byte
// before it) quoted it as Emacs does, wrote it into pandoc's HTML, saved it as a raw mail in
// quoted-printable or logged it from a terminal: it never crashes, fed
// in arbitrary chunks into buffers of arbitrary sizes it reports exactly what it reports for the
// whole text at once, every section it does not finish is reported, and every section it accepts
// re-encodes to the very body it read, once the repairs it reports are undone by a second hand
// (and the re-encoded lines are cut at the width it reports); after a whole-text channel, no
// section has bytes that the text before it did not decode to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channels.h"
#include "chunks.h"
#include "classic_body.h"
#include "decoder_text.h"
#include "fuzz_kernels.h"
#include "vimbro/decoder.h"

namespace {

bool wide(vimbro::TextEncoding encoding) {
  return encoding == vimbro::TextEncoding::kUtf32Le || encoding == vimbro::TextEncoding::kUtf32Be;
}
bool big_endian(vimbro::TextEncoding encoding) {
  return encoding == vimbro::TextEncoding::kUtf16Be || encoding == vimbro::TextEncoding::kUtf32Be;
}

// text saved in encoding, each byte the character of its value (as Latin-1 reads it), with the
// encoding's mark first when mark.
std::string saved_as(std::string_view text, vimbro::TextEncoding encoding, bool mark) {
  const std::size_t size = wide(encoding) ? 4 : 2;
  std::string saved;
  const auto unit = [&](std::uint32_t value) {
    for (std::size_t k = 0; k < size; ++k)
      saved += static_cast<char>(value >> (8 * (big_endian(encoding) ? size - 1 - k : k)) & 0xFF);
  };
  if (mark) unit(0xFEFF);
  for (const char c : text) unit(static_cast<unsigned char>(c));
  return saved;
}

// The text as the decoder reads it, in the encoding its repairs say: every code unit its
// character in UTF-8, and U+FFFD for each that is none (a lone surrogate, a value above U+10FFFF,
// a unit cut short at the end).
std::string as_read(std::string_view input, const vimbro::Repairs& repairs) {
  if (repairs.encoding == vimbro::TextEncoding::kUtf8) return std::string(input);
  const std::size_t size = wide(repairs.encoding) ? 4 : 2;
  std::string text;
  const auto put = [&text](std::uint32_t c) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  const auto surrogate = [](std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; };
  std::uint32_t high = 0;
  std::size_t at = repairs.encoding_mark ? size : 0;
  for (; at + size <= input.size(); at += size) {
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < size; ++k) {
      const auto byte =
          static_cast<unsigned char>(input[at + (big_endian(repairs.encoding) ? k : size - 1 - k)]);
      unit = unit << 8 | byte;
    }
    if (high != 0) {
      const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
      put(low ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
      high = 0;
      if (low) continue;
    }
    if (size == 2 && unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
      continue;
    }
    put(unit > 0x10FFFF || surrogate(unit) ? 0xFFFD : unit);
  }
  if (high != 0) put(0xFFFD);
  if (at < input.size()) put(0xFFFD);
  return text;
}

// Whether the decoder read the whole input in the one encoding that its first section says, so
// that as_read() is the text it read: the sections agree, the input begins as that encoding does,
// and nothing in it may begin a text of another encoding by the decoder's rules (in UTF-8 a byte
// 00, FE or FF; in UTF-16 or UTF-32 what is no character, U+0000, a noncharacter U+xFFFE or
// U+xFFFF, and the markers of other encodings, which read there as U+2B2B "⬫" or U+2B00 "⬀").
bool read_in_one_encoding(std::string_view input, const std::vector<vimbro::Section>& sections) {
  if (sections.empty()) return false;
  const vimbro::Repairs& first = sections[0].repairs;
  for (const vimbro::Section& section : sections)
    if (section.repairs.encoding != first.encoding || section.repairs.encoding_mark != first.encoding_mark)
      return false;
  if (first.encoding == vimbro::TextEncoding::kUtf8)
    return input.find_first_of(std::string_view("\0\xFE\xFF", 3)) == std::string_view::npos;
  const std::size_t size = wide(first.encoding) ? 4 : 2;
  if (input.size() % size != 0 || input.size() < size) return false;
  for (std::size_t at = 0; at < input.size(); at += size) {
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < size; ++k)
      unit =
          unit << 8 | static_cast<unsigned char>(input[at + (big_endian(first.encoding) ? k : size - 1 - k)]);
    if (at == 0 && (first.encoding_mark ? unit != 0xFEFF : unit == 0 || unit >= 0x80)) return false;
    if (unit == 0 || (unit & 0xFFFE) == 0xFFFE) return false;
  }
  const std::string text = as_read(input, first);
  for (const std::string_view other : {"\xEF\xBF\xBD", "\xE2\xAC\xAB", "\xE2\xAC\x80"})
    if (text.find(other) != std::string::npos) return false;
  return true;
}

// The lines of text, without line ends and blanks at their ends, as the decoder counts them.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    // CR CR LF, a terminal log's line end, is one.
    if (text.substr(i, 3) == "\r\r\n")
      i += 2;
    else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& kept : lines)
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
  return lines;
}

// A body line as the section's repairs say the decoder read it: its frame off (a line that lost
// its trailing blanks carries the frame without them, a line quoted ">" alone before ">" carries
// it without its last blank), the references undone, the stuffing blank off. Nothing when it
// lacks the frame.
std::optional<std::string> undone(std::string line, const vimbro::Repairs& repairs) {
  const std::string frame(repairs.frame());
  if (line.starts_with(frame))
    line.erase(0, frame.size());
  else if (line == testkit::without_trailing_blanks(frame))
    line.clear();
  else if (repairs.bare_quotes && frame.ends_with("> ") &&
           line.starts_with(frame.substr(0, frame.size() - 1)) && line.size() >= frame.size() &&
           line[frame.size() - 1] == '>')
    line.erase(0, frame.size() - 1);
  else
    return std::nullopt;
  if (repairs.character_references) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::string_view rest = std::string_view(line).substr(i);
      if (rest.starts_with("&lt;"))
        plain += '<', i += 3;
      else if (rest.starts_with("&gt;"))
        plain += '>', i += 3;
      else if (rest.starts_with("&amp;"))
        plain += '&', i += 4;
      else
        plain += line[i];
    }
    line = plain;
  }
  if (repairs.space_stuffing && line.starts_with(" >")) line.erase(0, 1);
  if (repairs.print_glyphs) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::string_view rest = std::string_view(line).substr(i);
      if (rest.starts_with("\xE2\x80\x98"))
        plain += '`', i += 2;
      else if (rest.starts_with("\xE2\x80\x99"))
        plain += '\'', i += 2;
      else if (rest.starts_with("\xCB\x9C"))
        plain += '~', i += 1;
      else if (rest.starts_with("\xCB\x86"))
        plain += '^', i += 1;
      else
        plain += line[i];
    }
    line = plain;
  }
  return line;
}

// The lines of the body that the encoder writes for bytes, each cut at width when it is not 0.
std::vector<std::string> expected_body(const std::string& bytes, std::size_t width) {
  std::vector<std::string> lines;
  const std::string body = testkit::encoded_body(bytes);
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t end = body.find('\n', at);
    const std::string line = body.substr(at, end - at);
    const std::size_t piece = width == 0 ? line.size() + 1 : width;
    std::size_t from = 0;
    do {
      lines.push_back(line.substr(from, piece));
      from += piece;
    } while (from < line.size());
    at = end + 1;
  }
  return lines;
}

// The text after the channels that choice picks.
std::string through_channels(std::string_view text, unsigned choice) {
  testkit::ChannelText lines = testkit::channel_text(text);
  if (choice & 1) testkit::cut(lines, 13 + text.size() % 55);
  if (choice & 2) testkit::stuff(lines);
  if (choice & 4) testkit::escape(lines);
  static const char* const kFrames[] = {"> ", ">", "\t"};
  if (choice & 24) testkit::quote(lines, kFrames[(choice >> 3 & 3) - 1]);
  if (choice & 32) testkit::add_byte_order_mark(lines);
  const std::string joined = testkit::joined(lines, choice & 64 ? "\r\n" : "\n");
  if ((choice & 128) == 0) return joined;
  // Saved by an editor in one of the four encodings after kUtf8, with its mark or without.
  const auto encoding = static_cast<vimbro::TextEncoding>(1 + text.size() % 4);
  return saved_as(joined, encoding, text.size() / 4 % 2 == 0);
}

// The text after the channels that change it as a whole, which choice picks: an Emacs reply's
// quote, pandoc's HTML, a raw mail's quoted-printable body, a terminal's log, a reply quoted then
// sent in quoted-printable, a mail's base64 text part (alone, or attached in an mbox).
std::string through_whole_text_channels(std::string_view text, unsigned choice) {
  testkit::ChannelText lines = testkit::channel_text(text);
  if (choice & 1) testkit::emacs_quote(lines);
  if (choice & 2) testkit::pandoc_code_block(lines);
  std::string joined = testkit::joined(lines, choice & 4 ? "\r\n" : "\n");
  if (choice & 8) joined = testkit::quoted_printable_mail(joined);
  if (choice & 16) joined = testkit::terminal_output(joined);
  // A reply quoted and then sent in quoted-printable; a mail's base64 text part (alone, or in a
  // multipart mailbox); a patch's "+" before every line, then a printer's glyphs for "`", "~" and "^".
  switch (choice >> 5) {
    case 1:
      joined = testkit::quoted_then_quoted_printable(joined, {"> "});
      break;
    case 2:
    case 3:
      joined = testkit::base64_mail(joined, (choice >> 5) == 3, (choice >> 5) == 3);
      break;
    case 4: {
      std::string patch = "+";
      for (const char c : joined) {
        if (c == '`')
          patch += "\xE2\x80\x98";
        else if (c == '~')
          patch += "\xCB\x9C";
        else if (c == '^')
          patch += "\xCB\x86";
        else
          patch += c;
        if (c == '\n') patch += '+';
      }
      joined = patch;
      break;
    }
    default:
      break;
  }
  return joined;
}

void check(std::string_view input, fuzz::Chunks& chunks);

// Whether text holds "content-transfer-encoding" in any case: a mail's header that may say base64.
bool says_transfer_encoding(std::string_view text) {
  constexpr std::string_view kField = "content-transfer-encoding";
  for (std::size_t at = 0; at + kField.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < kField.size() && (text[at + k] | 0x20) == kField[k]) ++k;
    if (k == kField.size()) return true;
  }
  return false;
}

// Every section decoded from the text after a channel is one decoded from the text before it, with
// the same bytes: what a channel did is undone or refused, never read as other bytes. (Its name
// may differ: a header name is read as it stands, its references or quoted-printable kept.) Only
// for a text that decoded without a fault: in a damaged one, a channel may turn the damage into
// digits, as any damage may, which a classic section has no check to see.
void check_nothing_forged(std::string_view before, std::string_view after) {
  const vimbro::DecodedText original = testkit::decoder_text(before);
  if (!original.faults.empty()) return;
  // Nor for one whose glyphs of a printer were mapped back: a channel after the printer (a raw
  // mail's quoted-printable) writes those glyphs as "=E2=80=98", digits of its own, which is the
  // damage above, undone by no repair.
  for (const vimbro::Section& section : original.sections)
    if (section.repairs.print_glyphs) return;
  for (const vimbro::Section& section : testkit::decoder_text(after).sections) {
    bool found = false;
    for (const vimbro::Section& known : original.sections) found = found || known.bytes == section.bytes;
    if (!found) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("decoder_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::Chunks chunks(input);
  check(input, chunks);
  if (!input.empty() && (input.back() & 0x7f) != 0)
    check(through_channels(input, static_cast<unsigned char>(input.back())), chunks);
  // The byte before the last picks the channels that change a text as a whole.
  if (input.size() >= 2 && (input[input.size() - 2] & 0x1f) != 0) {
    const std::string after =
        through_whole_text_channels(input, static_cast<unsigned char>(input[input.size() - 2]));
    check(after, chunks);
    // (Emacs's quote and a reply add a frame, which the text before it may lack where a section is
    // damaged.)
    // (A mail's base64 part is not read again inside the base64 of another: a text that says it
    // holds one reads otherwise alone.)
    if ((input[input.size() - 2] & 33) == 0 &&
        ((input[input.size() - 2] & 64) == 0 || !says_transfer_encoding(input)))
      check_nothing_forged(input, after);
  }
  return 0;
}

namespace {

void check(std::string_view input, fuzz::Chunks& chunks) {
  const vimbro::DecodedText whole = testkit::decoder_text(input);

  vimbro::Decoder decoder;
  vimbro::DecodedText streamed;
  // Buffers of 1 to 300 bytes: smaller than a line's bytes, and up to several lines.
  std::vector<char> out(chunks.next());
  std::string bytes;
  std::size_t header_line = 0, starts = 0;
  auto drain = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      switch (event.kind) {
        case vimbro::EventKind::kSectionStart:
          ++starts;
          header_line = event.line;
          bytes.clear();
          break;
        case vimbro::EventKind::kBytes:
          if (event.size == 0 || event.size > out.size()) std::abort();
          bytes.append(out.data(), event.size);
          break;
        case vimbro::EventKind::kSectionEnd:
          streamed.sections.push_back(
              {std::string(decoder.name()), bytes, header_line, decoder.repairs(), {}, {}, {}});
          break;
        case vimbro::EventKind::kFault:
          streamed.faults.push_back(event.fault);
          break;
        case vimbro::EventKind::kNeedInput:
        case vimbro::EventKind::kFinished:
          return;
      }
    }
  };
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t chunk = std::min(chunks.next(), input.size() - at);
    if (!decoder.feed(input.substr(at, chunk))) std::abort();
    drain();
    at += chunk;
  }
  decoder.finish();
  drain();

  if (streamed.sections.size() != whole.sections.size() || streamed.faults.size() != whole.faults.size())
    std::abort();
  for (std::size_t i = 0; i < whole.faults.size(); ++i) {
    const vimbro::Fault &a = whole.faults[i], &b = streamed.faults[i];
    if (a.problem != b.problem || a.line != b.line || a.detail != b.detail || a.width != b.width)
      std::abort();
  }
  // Texts of two encodings joined are read each in its own: the lines are known here only of an
  // input read in one.
  const bool one_encoding = read_in_one_encoding(input, whole.sections);
  const std::vector<std::string> lines =
      one_encoding ? lines_of(as_read(input, whole.sections[0].repairs)) : std::vector<std::string>();
  for (std::size_t i = 0; i < whole.sections.size(); ++i) {
    const vimbro::Section &a = whole.sections[i], &b = streamed.sections[i];
    if (a.name != b.name || a.bytes != b.bytes || a.line != b.line) std::abort();
    const vimbro::Repairs& repairs = a.repairs;
    if (repairs.frame() != b.repairs.frame() || repairs.cut_width != b.repairs.cut_width ||
        repairs.space_stuffing != b.repairs.space_stuffing ||
        repairs.character_references != b.repairs.character_references ||
        repairs.byte_order_mark != b.repairs.byte_order_mark ||
        repairs.bare_quotes != b.repairs.bare_quotes || repairs.html_tags != b.repairs.html_tags ||
        repairs.terminal_line_ends != b.repairs.terminal_line_ends ||
        repairs.quoted_printable != b.repairs.quoted_printable ||
        repairs.soft_breaks_after_frame != b.repairs.soft_breaks_after_frame ||
        repairs.quoted_printable_name != b.repairs.quoted_printable_name ||
        repairs.base64_part != b.repairs.base64_part || repairs.encoding != b.repairs.encoding ||
        repairs.encoding_mark != b.repairs.encoding_mark || repairs.print_glyphs != b.repairs.print_glyphs ||
        repairs.page_breaks != b.repairs.page_breaks || repairs.flowed != b.repairs.flowed ||
        repairs.flowed_quote != b.repairs.flowed_quote || repairs.screen_markers != b.repairs.screen_markers)
      std::abort();
    // A cut shows only in a whole line joined from its pieces.
    if (repairs.cut_width >= 68 || (repairs.cut_width != 0 && a.bytes.size() < 51)) std::abort();
    if (!one_encoding) continue;
    // Quoted-printable joins and shortens lines, a mail's base64 holds them encoded: the body
    // stands as written only without them.
    if (repairs.quoted_printable || repairs.base64_part) continue;
    // Page breaks take lines out of the body (a running header, an empty line before it).
    if (repairs.page_breaks) continue;
    // format=flowed joins pieces, and a flowed reader's quote stands otherwise than the frame says.
    if (repairs.flowed || repairs.flowed_quote || repairs.screen_markers) continue;
    // The body is the lines after the begin line, up to the end marker.
    std::vector<std::string> body;
    for (std::size_t line = a.line + 2;; ++line) {
      if (line > lines.size()) std::abort();
      const std::optional<std::string> digits = undone(lines[line - 1], repairs);
      if (!digits) std::abort();
      if (digits->starts_with("+++ZQEnd+++")) break;
      body.push_back(*digits);
    }
    if (body != expected_body(a.bytes, repairs.cut_width)) std::abort();
  }
  // Every section is either finished or reported, and an input without one is reported too.
  if (whole.sections.size() + whole.faults.size() < starts) std::abort();
  if (starts == 0 && whole.faults.empty()) std::abort();
}

}  // namespace
