// The decoder's first stage: the input read in its encoding and handed on as UTF-8, so that the
// line reader and every stage after it see the text they know. A text saved as UTF-16 or UTF-32
// (a Windows editor, older PowerShell's ">", iconv -t UTF-16) decodes as its UTF-8 would.
//
// The encoding is decided once, from the first bytes of the input (up to four; fewer when the
// input is shorter), by the first of these rules that holds; a and b are bytes from 01 to 7F:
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
// The mark comes off; every character of the rest becomes its UTF-8, a line end too, so the lines
// and their numbers are those of the text. A code unit that is no character (a lone surrogate, a
// value above U+10FFFF) and the bytes of a code unit that the end of the input cut short become
// U+FFFD: in a header name it shows (and fails the name's check in the envelope), in a body line
// it is a bad character. Nothing is dropped in silence.
//
// Contract: the input comes in pieces of any size (a code unit, a pair of surrogates, even the
// first bytes split among them), each read in place: kept unchanged until unread() is 0 and, when
// next() handed the piece itself on (handed_on_in_place()), until its caller read that. The UTF-8
// of another encoding is made into the reader's own buffer, of a fixed size; the reader never
// allocates and never fails.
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
  // bytes). Empty when everything fed is taken (or, while the encoding is not known yet, held).
  std::string_view next();
  // After finish(): every byte of the input was handed on, and no more comes.
  bool done() const;

  // What the first bytes showed; kUtf8 and no mark until then.
  TextEncoding encoding() const { return detected_ ? detected_->encoding : TextEncoding::kUtf8; }
  bool mark() const { return detected_ && detected_->mark_length != 0; }

 private:
  // Decides the encoding from the first bytes; false while more of them are needed.
  bool decide();
  // The next byte of the input after the first ones were decided on: those held first.
  bool take(unsigned char& byte);
  // The input from the first bytes on into UTF-8, into buffer_.
  std::string_view convert();
  // A code unit whole; its characters as UTF-8 at out. Returns their bytes.
  std::size_t put_unit(std::uint32_t unit, char* out);

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool finish_called_ = false;
  bool in_place_ = false;  // next() handed on the caller's own piece last

  // The first bytes, held over pieces until they show the encoding; handed on before the rest.
  std::array<char, 4> first_{};
  std::size_t first_size_ = 0;
  std::size_t first_from_ = 0;
  std::optional<DetectedEncoding> detected_;

  // A code unit begun at the end of a piece, and a high surrogate waiting for its low one.
  std::uint32_t unit_ = 0;
  std::size_t unit_size_ = 0;
  std::uint32_t high_surrogate_ = 0;
  bool flushed_ = false;  // after finish(): what waited was handed on

  std::array<char, kBufferSize> buffer_{};
};

}  // namespace vimbro::detail
