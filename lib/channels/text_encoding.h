// The decoder's first stage: the input read in its encoding and handed on as UTF-8, so that the
// line reader and every stage after it see the text they know. A text saved as UTF-16 or UTF-32
// (a Windows editor, older PowerShell's ">", iconv -t UTF-16) decodes as its UTF-8 would.
//
// The encoding is told from the first bytes of the input (up to four; fewer when the input is
// shorter), by the first of these rules that holds; a and b are bytes from 01 to 7F:
//   FF FE 00 00   UTF-32LE, with its mark (never UTF-16LE and a U+0000 after its mark)
//   00 00 FE FF   UTF-32BE, with its mark
//   FF FE         UTF-16LE, with its mark
//   FE FF         UTF-16BE, with its mark
//   a 00 00 00    UTF-32LE: an ASCII character
//   00 00 00 a    UTF-32BE
//   a 00 b 00     UTF-16LE: two ASCII characters
//   00 a 00 b     UTF-16BE
// Anything else is UTF-8 (or ASCII) and is handed on as it stands, in place, without a copy.
// No rule can misfire on a UTF-8 text: FF and FE are no bytes of UTF-8, and every rule without a
// mark needs a zero byte among the first two, which a text of characters never holds (U+0000 is no
// character of a text). Without a mark, UTF-16 takes two ASCII characters, so that one zero byte
// in other bytes before a text does not make the whole input UTF-16. A text of UTF-16 or
// UTF-32 without a mark that starts with a character beyond ASCII is read as UTF-8, in which its
// sections are not found; one of UTF-16 that starts with an ASCII character and U+0000 is read
// as UTF-32LE.
//
// Texts of two encodings joined by `cat`: where a text may begin (after a line end, after an end
// marker "+++ZQEnd+++", which a classic text ends with), the bytes that follow are looked at
// again, and a text in another encoding is read as what it is from there on, when the bytes
// cannot be a text in the encoding read so far:
//   read as UTF-8:    the rules above (FF, FE and zero bytes are no UTF-8 text); an ASCII
//                     character before its zero bytes was handed on as the same character. The
//                     line end must be UTF-8's own: an LF with a zero byte before it is the LF
//                     of a UTF-16LE text read one byte off, and "00 +" after it is no UTF-16BE.
//   read as UTF-16:   the mark of the other byte order (U+FFFE, a noncharacter); a text of
//                     UTF-32, with its mark or without (U+0000 in its first two units); the
//                     other byte order without a mark only as the marker "+++ZQ" (in UTF-16LE
//                     "00 + 00 + 00 + 00 Z 00 Q" reads as U+2B00 U+2B00 U+2B00 U+5A00 U+5100,
//                     and "00 a 00 b" alone might be CJK, "一一"); UTF-8 only as the marker
//                     "+++ZQ", a UTF-8 mark before it or not (U+2B2B U+5A2B, "⬫娫", which no
//                     text begins a line with, where a text of CJK could read as two ASCII
//                     bytes).
//   read as UTF-32:   a unit that is no character (above U+10FFFF, a surrogate, a noncharacter
//                     U+xFFFE): the rules above tell the encoding, and UTF-8 again only as the
//                     marker "+++ZQ"; a unit that is none of these is damage (U+FFFD).
// A switch keeps the lines: it stands after a line end (or on the end marker's line, as the next
// header stands there in UTF-8), and the new text's characters become UTF-8 as the first's.
// Elsewhere a marker in another encoding is reported (other_text()): in UTF-8, "+ 00 + 00 Z 00 Q"
// (UTF-16 of either order) and "+ 00 00 00 Z 00 00 00" (UTF-32); in UTF-16 or UTF-32, the bytes
// "+++ZQ" (a UTF-8 text, where they read as "⬫" and CJK, or as no character). The texts are then
// not read, but never skipped in silence.
//
// The mark comes off; every character of the rest becomes its UTF-8, a line end too, so the lines
// and their numbers are those of the text. A code unit that is no character (a lone surrogate, a
// value above U+10FFFF) and the bytes of a code unit that the end of the input cut short become
// U+FFFD: in a header name it shows (and fails the name's check in the envelope), in a body line
// it is a bad character. Nothing is dropped in silence.
//
// Contract: the input comes in pieces of any size (a code unit, a pair of surrogates, even the
// first bytes or the bytes of a switch split among them), each read in place: kept unchanged
// until unread() is 0 and, when next() handed the piece itself on (handed_on_in_place()), until
// its caller read that. The UTF-8 of another encoding is made into the reader's own buffer, of a
// fixed size; the reader never allocates and never fails. Every piece next() hands on is of one
// text: encoding() and mark() say how it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vimbro/repairs.h"

namespace vimbro::detail {

struct DetectedEncoding {
  TextEncoding encoding = TextEncoding::kUtf8;
  std::size_t mark_length = 0;  // the bytes of the mark that stood first; 0: none
};

// The encoding that the first bytes of an input show, by the rules above: first holds the input's
// first bytes (up to four are looked at); whole says that no more follow. Nothing while a rule
// may still hold with the bytes to come.
std::optional<DetectedEncoding> detect_encoding(std::string_view first, bool whole);

// The input, whatever its encoding, as pieces of UTF-8 text.
class TextEncodingReader {
 public:
  // The most UTF-8 that one call of next() makes from a text of another encoding.
  static constexpr std::size_t kBufferSize = std::size_t{16} * 1024;

  // The next piece of the input; the one before must be taken (unread() is 0). An empty piece
  // changes nothing.
  void feed(std::string_view piece);
  // No more input follows: a code unit left unfinished at its end is U+FFFD.
  void finish() { finish_called_ = true; }
  bool finish_called() const { return finish_called_; }
  // Forgets the input and its encoding.
  void reset();

  // The bytes of the piece fed last that next() has not taken yet. In UTF-8 the piece itself is
  // handed on, so its bytes are taken at once, but they are read only as the caller of next()
  // reads the piece that it returned (handed_on_in_place() says so).
  std::size_t unread() const { return static_cast<std::size_t>(end_ - at_); }
  bool handed_on_in_place() const { return in_place_; }

  // The next piece of UTF-8 text, valid and unchanged until the next call of next(), feed() or
  // reset(): of the caller's piece in UTF-8, else of the reader's buffer (at most kBufferSize
  // bytes). Empty when everything fed is taken (or, while the bytes to decide on are not all
  // there, held), and when other_text() has news.
  std::string_view next();
  // After finish(): every byte of the input was handed on, and no more comes.
  bool done() const;

  // How the piece that next() handed on last was read (kUtf8 and no mark before any), and whether
  // its text began with that encoding's mark.
  TextEncoding piece_encoding() const { return handed_encoding_; }
  bool piece_mark() const { return handed_mark_; }
  // The same of the text being read: what the first bytes showed, or the last switch (kUtf8 and
  // no mark until the first bytes are decided on).
  TextEncoding encoding() const { return reading_; }
  bool mark() const { return reading_mark_; }

  // A marker of a text in another encoding, found where the input is not read as that (see
  // above), stands right after the pieces handed on: the bits of its code units (8, 16 or 32),
  // told once; 0 when there is none.
  std::size_t other_text() {
    const std::size_t bits = other_text_;
    other_text_ = 0;
    return bits;
  }
  bool other_text_waiting() const { return other_text_ != 0; }

 private:
  static constexpr std::size_t kLookahead = 16;  // the most bytes a switch is decided on

  struct Decision {
    enum class Kind { kWait, kNone, kSwitch, kReport } kind = Kind::kNone;
    TextEncoding encoding = TextEncoding::kUtf8;
    std::size_t skip = 0;  // bytes taken with the switch: the mark, or the rest of a unit handed on
    bool mark = false;
    std::size_t bits = 0;  // kReport
  };

  // Decides the encoding from the first bytes; false while more of them are needed.
  bool decide();
  // The next piece in UTF-8, held bytes first; may switch or report.
  std::string_view next_utf8();
  // At a byte of UTF-8 that may begin another text (00, FE or FF) or its marker.
  Decision decide_utf8(std::string_view ahead, bool whole) const;
  // At a text start in UTF-16 or UTF-32.
  Decision decide_wide(std::string_view ahead, bool whole) const;
  // Up to kLookahead bytes from the next byte on (held ones first), into look_; whether no more
  // follow them.
  std::string_view look(bool& whole);
  // Keeps every byte not taken yet among the held ones, to be decided on with the next piece.
  void hold_rest();
  void skip(std::size_t count);
  void switch_to(const Decision& decision);
  // Whether a text may begin after the UTF-8 handed on that ends with before (see above).
  bool text_start(std::string_view before) const;
  // The next byte of the input after the first ones were decided on: those held first.
  bool take(unsigned char& byte);
  // The input from the first bytes on into UTF-8, into buffer_.
  std::string_view convert();
  // A code unit whole; its characters as UTF-8 at out. Returns their bytes.
  std::size_t put_unit(std::uint32_t unit, char* out);
  // Whether the UTF-8 made so far, tail_ and then made bytes of buffer_, ends with the end marker.
  bool after_end_marker(std::size_t made) const;
  // The last bytes of the UTF-8 handed on, for the text starts.
  void remember(std::string_view piece);
  std::string_view tail() const { return {tail_.data() + tail_.size() - tail_size_, tail_size_}; }

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool finish_called_ = false;
  bool in_place_ = false;  // next() handed on the caller's own piece last

  // Bytes held over pieces until they show the encoding (the first ones) or whether another text
  // begins; handed on before the rest of the input.
  std::array<char, 2 * kLookahead> held_{};
  std::size_t held_size_ = 0;
  std::size_t held_from_ = 0;
  std::array<char, kLookahead> look_{};
  bool detected_ = false;
  TextEncoding reading_ = TextEncoding::kUtf8;  // the encoding of the text being read
  bool reading_mark_ = false;
  TextEncoding handed_encoding_ = TextEncoding::kUtf8;
  bool handed_mark_ = false;
  // UTF-8: the byte at the next one was decided on: no switch there, and no news.
  bool decided_here_ = false;
  // UTF-16 and UTF-32: the next unit may begin a text of another encoding.
  bool text_start_ = false;
  std::size_t other_text_ = 0;
  // The last bytes handed on (tail_size_ of them, at the end of tail_).
  std::array<char, 16> tail_{};
  std::size_t tail_size_ = 0;
  // The last eight bytes read in UTF-16 or UTF-32, in the order of the input: the bytes "+++ZQ"
  // among them show a UTF-8 text.
  std::uint64_t window_ = 0;

  // A code unit begun at the end of a piece, and a high surrogate waiting for its low one.
  std::uint32_t unit_ = 0;
  std::size_t unit_size_ = 0;
  std::uint32_t high_surrogate_ = 0;
  bool flushed_ = false;  // after finish(): what waited was handed on

  std::array<char, kBufferSize> buffer_{};
};

}  // namespace vimbro::detail
