// Streaming decoder: encoded text in chunks of any size, events and decoded bytes out.
//
// The decoder finds every section in the text (a header line "+++ZQFile: NAME", the begin line,
// body lines, the end marker), checks its structure and decodes its body. Lines may end in CR LF,
// LF or CR; blanks and tabs at the end of a line are ignored; text outside sections is skipped.
// Texts joined end to end decode as the sections they hold: a header on the end marker's line
// ("+++ZQEnd++++++ZQFile: b.bin", as `cat a.vim b.vim` joins them) starts the next section.
//
// A section in its envelope (format.h) is checked against it: its bytes against the trailer's
// size and XXH3-128, its name against the trailer's check of it, its place against the run its
// prelude names. A section's end waits for the line after its end marker (or the end of the
// input), which may be its trailer: kSectionEnd says whether the section was checked, and any
// mismatch is a kFault instead. A section's bytes come as they are decoded, before its check:
// they count only once its kSectionEnd comes. The near-misses of damage are faults too: a begin
// line that follows no header, an envelope line whose own check fails, a prelude that no header
// follows.
//
// What channels do to a text is undone where the result cannot be mistaken (see Repairs): a
// frame of ">", blanks and tabs before every line of a section (a quoted or indented copy), one
// blank before a body line beginning with ">" (space-stuffing), body lines cut at one width below
// 68, a byte-order mark before the first line, and the references &lt; &gt; &amp; in body lines;
// a quote of ">" alone before a line beginning with ">" in a section quoted "> ", the tags of a
// web page's block around a section, a raw mail's quoted-printable ("=3D", soft line breaks), and
// a terminal log's CR CR LF line ends.
// A text saved as UTF-16 or UTF-32 (by a Windows editor, older PowerShell's ">", iconv) is read as
// that encoding, known by its byte-order mark or, without one, by the zero bytes beside the ASCII
// of its first characters, and decodes as its UTF-8 would; the encoding is said with the repairs
// of every section. Texts of two encodings joined end to end are read each in its own where the
// second shows itself at a line start (its mark, or a line of the format in it); one that cannot
// be told so is a kFault (kOtherEncoding) at the line of its first marker, never skipped. A code unit there
// that is no character is read as U+FFFD, which a check refuses where it stands; line numbers are those of
// the text. A repair changes nothing for a text that decodes without it, and is never a way around a check:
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
// kSectionEnd or is abandoned by a kFault that says why (for a section that failed its check,
// after its bytes came: a caller drops them then, as decode() does). Damage is a kFault event,
// never an exception. Misuse is refused: a zero capacity is a kFault (kNoBuffer) that stops the
// decoder, and every call on a decoder moved from is safe (it is empty: nothing is read, next()
// says kFinished).
//
// Its events (event.h), faults (fault.h) and repairs (repairs.h) have headers of their own, which
// this one includes.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "event.h"
#include "fault.h"
#include "format.h"
#include "repairs.h"

namespace vimbro {

// An output buffer of this size or more takes one full body line's bytes at once; a smaller one
// gets them in pieces.
inline constexpr std::size_t kDecodeBufferSize = kLineBytes;

class VIMBRO_API Decoder {
 public:
  // Reserves room for the longest line and name, and for the UTF-8 that a text of another
  // encoding is read into, so that streaming never allocates.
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
  // The bytes of the piece fed last that next() has not read yet (zlib's avail_in), counted in the
  // bytes fed whatever the text's encoding.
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
  // ends in blanks comes back without them; in a text of UTF-16 or UTF-32 it is the name's UTF-8.
  // The view stays valid until the next call of next().
  std::string_view name() const noexcept;
  // The repairs of the section that name() names, up to the same point: its frame, its
  // byte-order mark and the text's encoding from its kSectionStart (so a caller can tell a quoted
  // copy before its bytes come), the others as soon as the lines that need them are read; whole at
  // its kSectionEnd. Nothing before the first section and on a decoder moved from. For a section
  // abandoned by a kFault they say what its lines needed up to the fault; nothing of it was
  // decoded.
  Repairs repairs() const noexcept;
  // The number of lines read so far, and of sections started.
  std::size_t line() const noexcept;
  std::size_t sections() const noexcept;
  // The line of the last prelude read, when it announced repair data (format.h), else 0 (and 0
  // before any): from it on, a fault may concern a section that a Repairer (repair.h) can
  // rebuild from the text read again.
  std::size_t repair_prelude_line() const noexcept;
  // The section that name() names as a part of a file (format.h), as its prelude said, over the
  // same span as name(); part 0 when it is none. A joiner (join.h) takes it.
  PartPlace part() const noexcept;
  // The place that the last prelude read gave, whether or not a section followed it (part 0 when
  // it gave none, and before any): from it on, a fault may concern a part of that file.
  PartPlace part_prelude() const noexcept;
  // Whether the prelude of the section that name() names announced a check (its trailer is
  // awaited); and the XXH3-128 that the trailer of the section that ended last in kChecked gave
  // (what xxh128sum prints of its file), all zero bytes before any and after one not checked.
  bool announced_check() const noexcept;
  // Whether the section that name() names was given up at its kSectionStart, its fault next: an
  // envelope line damaged on the way (its prelude, most likely) stood before its header, so that
  // repair data may yet follow it.
  bool prelude_damaged() const noexcept;
  std::array<unsigned char, 16> checked_xxh128() const noexcept;

  // Forgets all text and starts anew, as a new decoder would. Allocates only for a decoder
  // moved from.
  void reset();

 private:
  class State;
  std::unique_ptr<State> state_;
};

// A whole text decoded at once, as a vimbro::Receiver (receiver.h) reads it with its store in
// memory: every file it gives, in its order, and every fault that nothing answered. A file is a
// section that passed every check (a copy of one given before is not given again), a section
// rebuilt from its repair data, or a file joined from its parts; a part of a file is not a file
// of its own (the joined file is, when it is whole).
struct Section {
  // Where the bytes came from: a section of the text as it stands, rebuilt from its repair data,
  // or joined from the parts of a file.
  enum class Source { kSection, kRebuilt, kJoined };
  std::string name;
  std::string bytes;
  std::size_t line = 0;                            // the line of its header (of its first part)
  Repairs repairs{};                               // kSection: what its text needed
  SectionCheck check = SectionCheck::kNotChecked;  // what its envelope checked (kChecked for the rest)
  Source source = Source::kSection;
  std::string report;  // kRebuilt, kJoined: what was rebuilt or joined, in the tools' words
};
struct DecodedText {
  std::vector<Section> sections;
  std::vector<Fault> faults;
  // The files that a rebuild or a join could not make whole: name, line, source and report
  // (why), no bytes; the faults that they leave are in faults.
  std::vector<Section> unfinished;
};
// Allocates; a text of any size is held whole, with what it decodes to (a caller with large
// texts reads them through a Receiver over a store of its own).
VIMBRO_API DecodedText decode(std::string_view text);

}  // namespace vimbro
