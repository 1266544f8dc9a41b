// Reads encoded text line by line: finds each section, checks its structure and decodes it.
//
// A section is a line beginning with "+++ZQFile: ", the line "+++ZQBegin+++", body lines of 68
// digits, a last body line of 0 to 67, and the line "+++ZQEnd+++". Lines outside sections are
// ignored. The format has no checksum, so every structural check is kept.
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

 private:
  enum class State { kOutside, kExpectBegin, kBody, kAfterLastLine };

  // One line of the text, or the part of a line before or after an end marker.
  void read(std::string_view text, bool cut, char* out, Step& step);
  void body_line(std::string_view text, char* out, Step& step);
  void start_section(std::string_view text, Step& step);
  void fail(Step& step, Problem problem, std::size_t line, std::size_t detail = 0);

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
};

// Decodes the digits of a body line of at most 68 characters: full groups, then a tail group of
// 2 or 3 digits. Returns the number of bytes written to out, or the fault (line left as 0).
struct Decoded {
  std::size_t bytes = 0;
  std::optional<Fault> fault;
};
Decoded decode_line(std::string_view digits, char* out);

}  // namespace vimbro::detail
