// Reads encoded text line by line: finds each section, checks its structure and decodes it.
//
// A section is a line beginning with "+++ZQFile: ", the line "+++ZQBegin+++", body lines of 68
// digits, a last body line of 0 to 67, and the line "+++ZQEnd+++". Lines outside sections are
// ignored. The format has no checksum, so every structural check is kept.
//
// What channels do to a text is undone line by line, in this order: the byte-order mark before
// line 1; the section's frame (what stands before "+++ZQFile: " on its header line, when it is
// made of ">", blanks and tabs); the references &lt; &gt; &amp; in a body line; one blank before
// a body line that then begins with ">". A body cut at a width W is joined back piece by piece:
// the first body line, when it is shorter than 68 and at least as long as the header and begin
// lines (which the cut left whole), is held until the next line shows whether it was the last
// body line or the first piece of a cut line. The cut counts only once a whole 68-digit line was
// joined from its pieces; before that, a line that does not fit it gets the fault that the held
// line gets without the cut, so a text that is not cut is judged as it always was.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "alphabet.h"
#include "vimbro/decoder.h"
#include "vimbro/format.h"

namespace vimbro::detail {

// What one line did: decoded bytes, then up to three marks in the order of the text (a fault
// abandons the section being read; a start names a new one; an end closes one that passed every
// check). One line can close a section and start the next: a concatenation of texts puts the next
// header on the end marker's line.
struct Step {
  std::size_t bytes = 0;  // decoded bytes placed in the caller's buffer; they precede every mark
  std::array<Event, 3> marks{};
  std::size_t mark_count = 0;

  void mark(EventKind kind, std::size_t line, Fault fault = {}) {
    marks[mark_count++] = {kind, 0, line, fault};
  }
  void fail(Problem problem, std::size_t line, std::size_t detail = 0) {
    mark(EventKind::kFault, line, Fault{problem, line, detail});
  }
};

class SectionDecoder {
 public:
  // The name can take a whole line, so reading a header never allocates.
  SectionDecoder();
  // As new, keeping the name's room.
  void reset();

  // One line without its line end; cut when the reader kept only its start. out has room for
  // kLineBytes bytes.
  Step line(std::string_view text, bool cut, char* out);
  // The end of the input.
  Step finish();

  // Inside a section's body: the full lines at the start of text, 68 digits each with the same
  // line end (CR LF, LF or CR) after each, decoded at once into out, which has room for
  // max_lines lines. Stops before a line that is anything else, which line() then judges.
  struct FullLines {
    std::size_t text_bytes = 0;  // the bytes of text the lines took, line ends included
    std::size_t lines = 0;       // each gave kLineBytes bytes at out
  };
  FullLines full_lines(std::string_view text, char* out, std::size_t max_lines);

  std::string_view name() const { return name_; }
  std::size_t line_number() const { return line_; }
  std::size_t sections() const { return sections_; }
  // The repairs of the section started last, so far; and those of the section that ended or was
  // abandoned last, as they were then.
  const Repairs& repairs() const { return repairs_; }
  const Repairs& ended_repairs() const { return ended_; }

 private:
  enum class State { kOutside, kExpectBegin, kBody, kAfterLastLine };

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

  // One line of the text, or the part of a line after an end marker, behind the frame inherited
  // from the part before it; bom: a byte-order mark came off its start.
  void read(std::string_view text, bool cut, char* out, Step& step, std::string_view inherited, bool bom);
  void inside(std::string_view text, bool cut, char* out, Step& step);
  void end_marker(char* out, Step& step);
  BodyLine prepare(std::string_view content, std::size_t frame);
  static std::size_t physical_column(const BodyLine& line, std::size_t column);
  void body(const BodyLine& line, char* out, Step& step);
  void body_line(const BodyLine& line, char* out, Step& step);
  void hold_first_line(const BodyLine& line);
  void cut_piece(const BodyLine& line, char* out, Step& step);
  // Judges the held first line as the last body line (replay), or gives up a cut not yet shown
  // by a whole line (abandon); settle() does whichever applies before a line that is no piece.
  void replay(Step& step);
  void abandon_cut(Step& step);
  void settle(Step& step);
  void end_section(char* out, Step& step);
  void start_section(std::string_view text, std::string_view frame, bool bom, Step& step);
  void fail(Step& step, Problem problem, std::size_t line, std::size_t detail = 0, std::size_t width = 0);

  State state_ = State::kOutside;
  std::size_t line_ = 0;
  std::size_t sections_ = 0;
  std::size_t header_line_ = 0;
  std::size_t previous_body_line_ = 0;  // a full line, or 0 right after the begin line
  std::string name_;
  // The last body line is held until the end marker shows that it is the last.
  std::array<char, kLineBytes> last_bytes_{};
  std::size_t last_length_ = 0;
  std::size_t last_byte_count_ = 0;
  std::size_t last_line_ = 0;

  Repairs repairs_;
  Repairs ended_;
  bool bom_ = false;               // line 1 began with a byte-order mark
  std::size_t header_length_ = 0;  // of the header line after its frame: a cut left it whole
  // A body line with its references undone, as far as a line can be and not be too long.
  std::array<char, kLineDigits + 1> undone_{};

  // The first body line, held while it may be the first piece of a cut line.
  bool holding_ = false;
  std::array<char, kLineDigits> held_{};
  std::size_t held_length_ = 0;
  std::size_t held_line_ = 0;
  std::optional<Fault> held_fault_;  // its fault as the last body line, if it cannot be one
  std::size_t held_bad_column_ = 0;  // the column of its first bad character, or 0

  // The pieces of a cut line (repairs_.cut_width is its width), joined.
  std::array<char, kLineDigits> joined_{};
  std::size_t joined_length_ = 0;
  std::size_t pieces_ = 0;
  std::size_t last_piece_line_ = 0;
  bool cut_shown_ = false;  // a whole line was joined: the cut is certain
};

// Decodes the digits of a body line of at most 68 characters: full groups, then a tail group of
// 2 or 3 digits. Returns the number of bytes written to out, or the fault (line left as 0).
struct Decoded {
  std::size_t bytes = 0;
  std::optional<Fault> fault;
};
Decoded decode_line(std::string_view digits, char* out);

}  // namespace vimbro::detail
