// The decoder's section reader: encoded text fed in pieces, read line by line through the stages
// of the decoder, and what they find handed out as the decoder's events (event.h).
//
//   lines (lines.h)        the text split into physical lines, in bounded memory
//   channel (channel.h)    what a channel did to one line undone: blanks at its end, byte-order
//                          mark, frame, references, space-stuffing
//   this reader            the section's states and structural checks, its frame, the body
//                          decoded by the kernels, and the events handed out
//   cut (cut.h)            body lines that a cut at a width left in pieces, joined back
//   envelope reader        the envelope's lines (envelope.h's grammar) read into the facts of
//   (envelope_reader.h)    the sections they announce and close; preludes waiting for their
//                          headers, pieces of cut envelope lines, the places of a run
//   verifier (verifier.h)  the bytes decoded and the name held against the trailer
//
// A section is a line beginning with "+++ZQFile: ", the line "+++ZQBegin+++", body lines of 68
// digits, a last body line of 0 to 67, and the line "+++ZQEnd+++"; in its envelope a prelude
// before the header and a trailer on the line after the end marker. Lines outside sections are
// ignored, but for the near-misses that show damage: a begin line without its header, a prelude
// that no header follows, a line that begins as envelope lines do and fails its own check.
//
// A section's end waits for the line after its end marker, which may be its trailer: the end
// event says whether the bytes were checked, and a trailer that does not agree with them is a
// fault instead. After a fault, the lines of the section given up on, its end marker and its
// trailer are no news.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "channels/channel.h"
#include "channels/cut.h"
#include "channels/flowed.h"
#include "channels/lines.h"
#include "channels/mail_parts.h"
#include "channels/patch.h"
#include "channels/print.h"
#include "channels/quoted_name.h"
#include "channels/quoted_printable.h"
#include "channels/quoted_readings.h"
#include "channels/screen_markers.h"
#include "channels/soft_break_frame.h"
#include "decode/envelope_reader.h"
#include "decode/verifier.h"
#include "format/envelope.h"
#include "vimbro/event.h"
#include "vimbro/fault.h"
#include "vimbro/format.h"
#include "vimbro/repairs.h"

namespace vimbro::detail {

// Text in, the decoder's events out: what Decoder (decoder.h) hands out, with its line numbers,
// names and repairs; the public wrapper adds the refusals of misuse.
class SectionDecoder {
 public:
  // The names can take a whole line, so reading a header never allocates.
  SectionDecoder();
  // As new, keeping the room of the names and of the line reader.
  void reset();

  // The next piece of text, read in place; the one before must be read (unread() is 0).
  void feed(std::string_view piece) { lines_.feed(piece); }
  // The bytes of the piece fed last not read yet.
  std::size_t unread() const { return lines_.rest().size(); }
  // The encoding that the pieces fed from now on were read in (the encoding stage's), which a
  // section started in them tells with its repairs.
  void set_encoding(TextEncoding encoding, bool mark) {
    encoding_ = encoding;
    encoding_mark_ = mark;
  }
  // The encoding stage found a text in another encoding (of code units of bits) right after the
  // text fed so far, which it cannot read: a fault at the line being read, once for each stretch
  // without a section, told as soon as no section is open (a section around it ends as its own
  // lines say).
  void other_text(std::size_t bits);
  // No more text follows; later calls change nothing.
  void finish() { lines_.finish(); }
  bool finish_called() const { return lines_.finished(); }

  // The next event, as Decoder::next() hands it out, into out of capacity bytes (not 0).
  Event next(char* out, std::size_t capacity);

  // The name of the section of the events handed out; its repairs so far (those of the section
  // that ended or was abandoned last while the start of the next waits to be handed out).
  std::string_view name() const { return name_; }
  const Repairs& repairs() const { return start_waiting_ ? ended_ : repairs_; }
  // The lines read so far, and the sections started.
  std::size_t line_number() const { return line_; }
  std::size_t sections() const { return sections_; }
  // The line of the last prelude read, when it announced repair data; else 0.
  std::size_t repair_prelude_line() const { return repair_prelude_line_; }
  // The section of the events handed out as a part of a file, as name() is; and the place that
  // the last prelude read gave (part 0 when it gave none).
  const PartPlace& part() const { return part_; }
  const PartPlace& part_prelude() const { return part_prelude_; }
  // Whether the prelude of the section being read announced a check; and the check value of the
  // trailer that checked the section that ended last (zero bytes when none did).
  bool announced_check() const { return verifier_.announced(); }
  // Whether the section that name() names was given up at its start, a damaged envelope line
  // (its prelude, most likely) standing before its header.
  bool prelude_damaged() const { return prelude_damaged_; }
  const std::array<unsigned char, 16>& checked_xxh128() const { return checked_xxh128_; }

 private:
  // kAfterEnd: the end marker was read; the section ends with the next line, its trailer or not.
  enum class State { kOutside, kExpectBegin, kBody, kAfterLastLine, kAfterEnd };

  // Decoded bytes of many lines into out, up to the first event or a full buffer.
  Event fill(char* out, std::size_t capacity);
  // The bytes of a line gathered in staging_, for a buffer smaller than two lines' bytes.
  Event hand_out_staged(char* out, std::size_t capacity);
  // The bytes of a last line that its trailer chose, which go before the events waiting; out has
  // room for a line's bytes.
  Event hand_out_later(char* out);
  // The first event waiting; a section's start makes its name the one shown.
  Event hand_out_waiting();
  void emit(EventKind kind, std::size_t line, Fault fault = {});
  // A fault that concerns no section being read.
  void report(Problem problem, std::size_t line);
  void report(const Fault& fault);

  // Inside a section's body: the full lines at the start of text, 68 digits each with the same
  // line end (CR LF, LF or CR) after each, decoded at once into out, which has room for
  // max_lines lines. Stops before a line that is anything else, which line() then judges.
  struct FullLines {
    std::size_t text_bytes = 0;  // the bytes of text the lines took, line ends included
    std::size_t lines = 0;       // each gave kLineBytes bytes at out
  };
  FullLines full_lines(std::string_view text, char* out, std::size_t max_lines);
  // One line without its line end; cut when the reader kept only its start. out has room for
  // kLineBytes bytes. Returns the number of bytes placed there; the events wait.
  // physical: a line of the input (not one of a mail's base64 text, mail_parts.h).
  std::size_t line(std::string_view text, bool cut, char* out, bool physical = true);
  // The end of the input; out has room for a line's bytes (a flowed piece held is read then).
  void end_of_input(char* out);

  // The print stage (print.h) before a line is read: text with a printer's glyphs mapped back,
  // and its form feed off; true when the line was taken: a page's running header inside a
  // section, passed over, or an empty line there, which waits for the next line to show whether
  // it stood before a page break (out: where the bytes of the line being read go).
  bool print_stage(std::string_view& text, char* out);
  // The flowed stage (flowed.h) before a body line is read: true when the line was taken (a
  // piece held, or the pieces joined and read); the held piece is read as it stands first when
  // the line does not go on it.
  bool flowed_stage(std::string_view text, bool cut, char* out);
  // The held piece read as it stands, at its own line.
  void release_flowed(char* out);
  // The screen-marker stage (screen_markers.h) before a body line is read: true when the line
  // was taken (a row held, or joined to the rows before it); the rows held are read first when
  // the line is no marked row that goes on them.
  bool marker_stage(std::string_view text, bool cut, char* out);
  void release_rows(char* out);
  // One line of the text, or the part of a line after an end marker, behind the frame inherited
  // from the part before it.
  void read(std::string_view text, bool cut, char* out, std::string_view inherited);
  // A line outside any section; bom: a byte-order mark came off its start.
  void outside(std::string_view text, bool cut, char* out, std::string_view inherited, bool bom);
  // The line after an end marker: true when it was the section's trailer (or the start of its
  // pieces); otherwise the section has ended and the line is to be read as one outside.
  bool after_end(std::string_view text, std::string_view inherited);
  // The line after a trailer that waits (a section with repair data): its repair data's first
  // line, whose facts must be the trailer's; the section ends, or fails.
  void repair_line_after_trailer(std::string_view text, std::string_view inherited);
  // A fault of a text that may have been re-wrapped: false when it is to be told, turned into the
  // kRewrapped fault if it is the first near a line that held joined markers; true when it is no
  // news (a later one of the same text).
  bool rewrapped_fault(Fault& fault);
  // An envelope line that the envelope stage read, whole or joined.
  void take_envelope(const EnvelopeReader::Read& read);
  // The pieces gathered were no envelope line; next is the line that showed it (or nothing at
  // the end of the input).
  void pieces_failed(const EnvelopeReader::Read& read, std::optional<std::string_view> next);
  // The section waiting after its end marker ends: checked by trailer (read at line), or
  // without one; unknown_line: the line of a trailer of a kind this version does not know.
  void end_with(const EnvelopeLine* trailer, std::size_t line, std::size_t unknown_line = 0);
  // The last line read two ways (see keep_other_reading()): the trailer chooses the one its check
  // holds for, whose bytes then wait in later_bytes_; false when the section failed instead.
  bool choose_reading(const EnvelopeLine* trailer, std::size_t line, std::size_t unknown_line);
  // The bytes of a last body line of digits read as quoted-printable before the section showed
  // it, decoded into out (room for a line's bytes): undone once or more (quoted_readings.h), the
  // first reading undone more than after times that decodes (its times into depth when given);
  // nothing when none holds an "=" undone and decodes.
  std::optional<std::size_t> quoted_reading(std::string_view digits, char* out, std::size_t after = 0,
                                            std::size_t* depth = nullptr);
  // A last body line of digits that failed as it stands: true when with "=3D" undone it decodes,
  // into last_bytes_ (quoted-printable that no longer line of the section showed).
  bool take_other_reading(std::string_view digits);
  // A last body line that decoded as it stands: when with "=3D" undone it decodes too, its bytes
  // that way go to other_bytes_, and only the check can choose.
  void keep_other_reading(std::string_view digits);
  // A full line of digits that is the last body line of quoted-printable mail if the end marker
  // follows it (66 digits and one "=3D", decoding both ways): it waits for the next line.
  bool may_be_quoted_last_line(std::string_view digits);
  // The end marker after the line that waited: it was the last body line, quoted-printable.
  void quoted_last_line(char* out);
  void report_all(const FaultList& faults);
  // The fault of other_text(), once no section is open (or at the end of the input: at_end).
  void tell_other_text(bool at_end);

  void inside(std::string_view text, bool cut, char* out);
  void end_marker(char* out);
  // A body line through the cut stage, and one that stands as it is.
  void body(const BodyLine& line, char* out);
  void body_line(const BodyLine& line, char* out);
  // The last body line, joined from its pieces (the last of piece_length digits; 0: at the end
  // marker, after whole pieces).
  void joined_last_line(const CutJoiner::Step& step, std::size_t piece_length);
  // Before a line that is no body line: the held first line judged as the last body line, or a
  // cut not yet shown by a whole line given up.
  void settle();
  void end_section(char* out);
  // A header line: announced, what the prelude before it said.
  // tagged: tags of a web page's block stood before it (or before its prelude).
  void start_section(std::string_view text, std::string_view frame, bool bom, bool tagged,
                     const std::optional<Announced>& announced);
  void fail(Problem problem, std::size_t line, std::size_t detail = 0, std::size_t width = 0);
  void fail(const Fault& fault);

  LineReader lines_;
  // A mail's base64 text part, read through its encoding; whether the line being read is its.
  MailParts mail_;
  bool from_mail_ = false;
  bool input_read_ = false;  // the end of the input was read: the events of its end were made

  // The events of one line, in the order of the text, waiting to be handed out after its bytes.
  // A line makes a few at most: the end of the section before or a fault, faults of the envelope,
  // a start and its fault (a concatenation of texts puts the next header on the end marker's line).
  std::array<Event, 16> waiting_{};
  std::size_t waiting_from_ = 0;
  std::size_t waiting_count_ = 0;
  std::size_t made_ = 0;  // bytes placed by the line being read

  // A line's bytes for a buffer smaller than that.
  std::array<char, 2 * kLineBytes> staging_{};
  std::size_t staged_ = 0;  // bytes of it still to hand out
  std::size_t staged_from_ = 0;
  std::size_t staged_line_ = 0;

  State state_ = State::kOutside;
  std::size_t line_ = 0;
  std::size_t sections_ = 0;
  std::size_t header_line_ = 0;
  std::size_t end_line_ = 0;            // the end marker's line, in kAfterEnd
  std::size_t previous_body_line_ = 0;  // a full line, or 0 right after the begin line
  // The name shown (of the section of the events handed out), and the one read with a header
  // whose start waits; they trade places when the start is handed out.
  std::string name_;
  std::string read_name_;
  std::string quoted_name_;  // room for a header name that quoted-printable wrote, undone
  bool start_waiting_ = false;
  // The last body line is held until the end marker shows that it is the last.
  std::array<char, kLineBytes> last_bytes_{};
  std::size_t last_length_ = 0;
  std::size_t last_byte_count_ = 0;
  std::size_t last_line_ = 0;
  std::optional<Fault> last_fault_;  // of a last line joined from a short piece, told at the end marker

  // The quoted-printable stage of the body, and a last line's other reading.
  QuotedPrintable quoted_printable_;
  FrameOrder frame_order_;
  std::size_t broken_line_ = 0;  // the first piece of the line it holds
  std::array<char, kLineDigits + 1> other_digits_{};
  std::array<char, kLineBytes> other_bytes_{};
  std::optional<std::size_t> other_byte_count_;
  std::array<char, kLineDigits> pending_digits_{};
  std::array<char, kLineBytes> pending_bytes_{};
  std::size_t pending_line_ = 0;  // the line that waits, 0: none
  std::array<char, kLineBytes> later_bytes_{};
  std::size_t later_count_ = 0;
  std::size_t later_line_ = 0;

  Repairs repairs_;
  Repairs ended_;
  TextEncoding encoding_ = TextEncoding::kUtf8;
  bool encoding_mark_ = false;
  // A text in another encoding waiting to be told, and the sections started when it was told last.
  std::optional<Fault> other_text_;
  std::optional<std::size_t> other_told_at_;
  // The columns of the header line after its frame (columns.h): a cut at a width left it whole.
  std::size_t header_length_ = 0;
  UndoneLine undone_{};
  MarkedRows rows_;
  std::size_t rows_line_ = 0;  // the line of the first row held
  bool rows_joined_ = false;   // a marked row went on it
  FlowedJoiner flowed_;
  std::size_t flowed_line_ = 0;                              // the line of the first piece held
  std::array<char, kMaxFrame + kLineDigits> flowed_room_{};  // the frame and the pieces joined
  std::array<char, kLineDigits + 1> flowed_quote_room_{};
  std::string print_room_;  // a line with the glyphs of a print mapped back (print.h)
  // An empty line inside a section that waits for the next (0: none), and one passed over before
  // a page break, kept while its page's first line is read (print.h).
  std::size_t empty_line_ = 0;
  std::size_t dropped_empty_line_ = 0;
  bool rewrapped_ = false;            // a re-wrapped text was reported; its rest is no news
  std::size_t joined_line_ = 0;       // the last line that held a marker after a blank
  bool joined_header_ = false;        // it began as a header line
  std::size_t tagged_line_ = 0;       // the last line outside whose envelope line or header stood behind tags
  std::size_t doubled_at_start_ = 0;  // the line reader's CR CR LF line ends before the header

  // The cut stage of the section's body (its width is repairs_.cut_width).
  CutJoiner cut_;

  // The envelope's stage, and what the section reader keeps of it: a damaged envelope line that
  // stood just before this header, whose section is given up; a section given up on, whose begin
  // line and end marker may still come, and after its end marker its trailer.
  EnvelopeReader envelope_;
  std::size_t doomed_by_ = 0;
  bool abandoned_ = false;
  bool trailer_may_follow_ = false;
  std::size_t repair_prelude_line_ = 0;
  PartPlace part_{};
  PartPlace read_part_{};
  Announced announced_{};  // what the prelude of the section being read announced
  std::array<unsigned char, 16> checked_xxh128_{};
  // The trailer of a section with repair data, whose end waits for the line after it.
  bool prelude_damaged_ = false;
  bool trailer_waits_ = false;
  EnvelopeLine waiting_trailer_{};
  std::size_t waiting_trailer_line_ = 0;
  PartPlace part_prelude_{};
  Verifier verifier_;
};

}  // namespace vimbro::detail
