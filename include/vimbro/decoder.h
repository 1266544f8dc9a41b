// Streaming decoder: encoded text in chunks of any size, events and decoded bytes out.
//
// The decoder finds every section in the text (a header line "+++ZQFile: NAME", the begin line,
// body lines, the end marker), checks its structure and decodes its body. Lines may end in CR LF,
// LF or CR; blanks and tabs at the end of a line are ignored; text outside sections is skipped.
// Texts joined end to end decode as the sections they hold: a header on the end marker's line
// ("+++ZQEnd++++++ZQFile: b.bin", as `cat a.vim b.vim` joins them) starts the next section.
//
// What channels do to a text is undone where the result cannot be mistaken (see Repairs): a
// frame of ">", blanks and tabs before every line of a section (a quoted or indented copy), one
// blank before a body line beginning with ">" (space-stuffing), body lines cut at one width below
// 68, a byte-order mark before the first line, and the references &lt; &gt; &amp; in body lines.
// A repair changes nothing for a text that decodes without it, and is never a way around a check:
// the lines it gives go through every check, and a section that fails one is damaged, reported at
// the physical line of the input where its damage shows.
//
//   vimbro::Decoder decoder;
//   char out[vimbro::kDecodeBufferSize];
//   decoder.feed(chunk);             // read in place: keep it unchanged until unread() is 0
//   for (vimbro::Event e; (e = decoder.next(out, sizeof out)).kind != vimbro::EventKind::kNeedInput &&
//                         e.kind != vimbro::EventKind::kFinished;)
//     ... handle e ...
//   decoder.finish();                // no more text: the same loop then ends with kFinished
//
// Contract. The caller owns the text and the output buffer; the decoder reads the text in place,
// writes only within the capacity given, never allocates after its construction (reset() of a
// decoder moved from excepted), never throws and does no I/O. Nothing fed is dropped: feed()
// refuses a new piece while the one before is unread, and every section either ends in
// kSectionEnd or is abandoned by a kFault that says why. Damage is a kFault event, never an
// exception. Misuse is refused: a zero capacity is a kFault (kNoBuffer) that stops the decoder,
// and every call on a decoder moved from is safe (it is empty: nothing is read, next() says
// kFinished).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "format.h"

namespace vimbro {

enum class Problem {
  kBadCharacter,     // a body character outside "0" to "o"
  kBadLineLength,    // a body line other than the last that is not 68 characters
  kBadLastLine,      // a last body line that no encoder writes
  kBadTail,          // a tail group with more bits than its bytes hold
  kNoBegin,          // a header without its begin line
  kCutShort,         // the input ends before the end marker
  kLineTooLong,      // a line inside a section longer than kMaxLine
  kNoSection,        // no section in the whole input
  kNoBody,           // the end marker right after the begin line: not even the empty last line
  kHeaderInSection,  // a header where the section begun before it has its body or end marker
  kNameTooLong,      // a header name longer than kMaxNameLength
  kNoBuffer,         // next() was given no room (capacity 0 or no buffer): the decoder stopped
  kNoFrame,          // a line of a framed section without the frame of its header line
  kBadCutLine,       // a body line of a section cut at a width that does not fit that cut
};

struct Fault {
  Problem problem = Problem::kNoSection;
  // The physical line of the input that the fault concerns, from 1; 0 when it concerns no one
  // line (kNoSection, kNoBuffer).
  std::size_t line = 0;
  // The column of a bad character (in the line as it stands, frame included), the length of a bad
  // line (of its digits, after the repairs), a limit.
  std::size_t detail = 0;
  std::size_t width = 0;  // kBadCutLine: the width at which the section's lines were cut
};

// What is wrong, in words, for a message "FILE:LINE: what" (or "FILE: what" for line 0).
VIMBRO_API std::string describe(const Fault& fault);

// The longest frame taken off a section's lines. A header line behind a longer run of ">",
// blanks and tabs is text outside sections, as it was before frames were taken off.
inline constexpr std::size_t kMaxFrame = 64;

// What channels did to a section's text that the decoder undid. A section that needed none
// decodes exactly as it would without these repairs; none of them is used on a section that then
// fails a check (it is reported as damaged instead).
struct Repairs {
  // The frame standing before "+++ZQFile: " on the header line and taken off every line of the
  // section: a mail quote ("> ", "> > ", ">"), an indentation (four blanks, a tab). A line that
  // lost its trailing blanks carries the frame without them. Empty: the lines stood as they are.
  std::array<char, kMaxFrame> frame_text{};
  std::size_t frame_length = 0;
  // The width W at which the section's lines were cut (every 68-digit line came as pieces of W
  // and a last piece of 68 mod W, the last body line likewise) and joined back; 0: not cut.
  std::size_t cut_width = 0;
  bool byte_order_mark = false;       // a UTF-8 byte-order mark stood before the header, line 1
  bool space_stuffing = false;        // one blank came off before body lines beginning with ">"
  bool character_references = false;  // "&lt;", "&gt;" and "&amp;" in body lines were undone

  std::string_view frame() const noexcept {
    return {frame_text.data(), frame_length < kMaxFrame ? frame_length : kMaxFrame};
  }
  bool any() const noexcept {
    return frame_length != 0 || cut_width != 0 || byte_order_mark || space_stuffing || character_references;
  }
};

// The repairs in words, joined by ", ": quoted with "> ", lines cut at 60; "" for none.
VIMBRO_API std::string describe(const Repairs& repairs);

// An output buffer of this size or more takes one full body line's bytes at once; a smaller one
// gets them in pieces.
inline constexpr std::size_t kDecodeBufferSize = kLineBytes;

enum class EventKind {
  kNeedInput,     // everything fed has been read: feed() more, or finish()
  kSectionStart,  // a header line: name() names the section
  kBytes,         // size decoded bytes of the current section at the start of the buffer
  kSectionEnd,    // the current section passed every check up to its end marker
  kFault,         // fault tells what; the current section, if any, is abandoned
  kFinished,      // after finish() (or kNoBuffer, or on a decoder moved from): nothing more comes
};

struct Event {
  EventKind kind = EventKind::kNeedInput;
  std::size_t size = 0;  // kBytes: the number of bytes placed in the buffer (never 0)
  std::size_t line = 0;  // the line the event belongs to (the last line of a kBytes run)
  Fault fault{};         // kFault
};

class VIMBRO_API Decoder {
 public:
  // Reserves room for the longest line and name, so that streaming never allocates.
  Decoder();
  ~Decoder();
  // The decoder moved from is empty: feed() refuses, next() says kFinished, line(), sections()
  // and unread() are 0, name() is empty; reset() makes it a new decoder.
  Decoder(Decoder&& other) noexcept;
  Decoder& operator=(Decoder&& other) noexcept;

  // The next piece of text, read in place: it must stay unchanged until unread() is 0 (next()
  // says kNeedInput then). Refused (false, nothing changed) while unread() is not 0, after
  // finish(), after kNoBuffer and on a decoder moved from; an empty piece is taken and changes
  // nothing.
  [[nodiscard]] bool feed(std::string_view text) noexcept;
  [[nodiscard]] bool feed(const char* text) noexcept {
    return feed(text ? std::string_view(text) : std::string_view());
  }
  // A temporary string would be gone before it is read.
  bool feed(std::string&& text) = delete;
  // The bytes of the piece fed last that next() has not read yet (zlib's avail_in).
  std::size_t unread() const noexcept;

  // No more text follows: a last line without a line end counts, and an open section is a fault.
  // Later calls change nothing.
  void finish() noexcept;
  // The next event. Decoded bytes go to out, which holds capacity bytes; a buffer of
  // kDecodeBufferSize or more takes whole lines, and a larger one many lines in one kBytes event.
  // A capacity of 0 or a null out is refused with a kFault (kNoBuffer), after which the decoder
  // has stopped: next() says kFinished and feed() refuses.
  Event next(char* out, std::size_t capacity) noexcept;

  // The header name of the current section, from its kSectionStart up to the next kSectionStart
  // (through its bytes, its kSectionEnd or the kFault that abandons it); empty before the first.
  // The decoder reads the header line without the blanks and tabs at its end, so a name that
  // ends in blanks comes back without them. The view stays valid until the next call of next().
  std::string_view name() const noexcept;
  // The repairs of the section that name() names, up to the same point: its frame and its
  // byte-order mark from its kSectionStart (so a caller can tell a quoted copy before its bytes
  // come), the others as soon as the lines that need them are read; whole at its kSectionEnd.
  // Nothing before the first section and on a decoder moved from. For a section abandoned by a
  // kFault they say what its lines needed up to the fault; nothing of it was decoded.
  Repairs repairs() const noexcept;
  // The number of lines read so far, and of sections started.
  std::size_t line() const noexcept;
  std::size_t sections() const noexcept;

  // Forgets all text and starts anew, as a new decoder would. Allocates only for a decoder
  // moved from.
  void reset();

 private:
  class State;
  std::unique_ptr<State> state_;
};

// A whole text decoded at once: the sections that passed every check, and every fault.
struct Section {
  std::string name;
  std::string bytes;
  std::size_t line = 0;  // the line of its header
  Repairs repairs{};     // what its text needed
};
struct DecodedText {
  std::vector<Section> sections;
  std::vector<Fault> faults;
};
VIMBRO_API DecodedText decode(std::string_view text);

}  // namespace vimbro
