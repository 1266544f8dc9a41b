// Splits text fed in pieces into lines ending in CR LF, LF or CR, in bounded memory. CR CR LF,
// what a terminal's log makes of CR LF, is one line end too.
//
// A line longer than kMaxLine, not counting the blanks and tabs at its end, is delivered once,
// cut to its first kMaxLine bytes and marked as cut; the rest of it is skipped. The reader is
// pulled: next() hands out one line at a time and says when the piece fed last is used up.
// A caller that reads runs of regular lines faster itself takes them from rest() and skip()s them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "vimbro/format.h"

namespace vimbro::detail {

struct Line {
  std::string_view text;  // without its line end
  bool cut = false;       // only the first kMaxLine bytes were kept, and more than blanks followed
};

class LineReader {
 public:
  // Reserves the room of the longest line, so that reading never allocates.
  LineReader();

  // The next piece of text; the one before must be used up (next() returned false, or rest() is
  // empty). The piece is read in place and must stay unchanged until it is used up.
  void feed(std::string_view piece);
  // Forgets everything read, keeping the carry's room.
  void reset();
  // No more text: the unfinished line, if any, is the last.
  void finish() { finished_ = true; }
  bool finished() const { return finished_; }

  // The next line, valid until the next call of next(), feed() or reset(). False when the piece
  // is used up (and, after finish(), when nothing is left at all).
  bool next(Line& line);

  // The unread rest of the piece fed last, for a caller that reads regular lines itself.
  std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }
  // Whether a line is begun and waits in the carry: then rest() does not start a line.
  bool inside_line() const { return !carry_.empty() || cut_ || owed_empty_ != 0 || after_cr_cr_; }
  // Skips count bytes of rest(), which the caller has read as whole lines with their line ends
  // (the LF after a CR included), while no line is begun (inside_line() false).
  void skip(std::size_t count) { at_ += count; }
  // How many CR CR LF line ends the lines before the one handed out last had (not counting those
  // of skipped lines): the same however the text was cut into pieces.
  std::size_t doubled_ends_before_line() const { return doubled_before_line_; }
  // The lines ended but not handed out yet (empty ones of lone CRs), should the next byte be no
  // LF: the line of that byte is the one after them.
  std::size_t lines_waiting() const { return owed_empty_ + (after_cr_cr_ ? 1 : 0); }

 private:
  void keep(const char* from, const char* to);
  // At the byte after a CR that ended a line (or at the end of the piece): the LF, or the CR LF,
  // that belongs to it.
  void after_line_end_cr();
  Line deliver(const char* from, const char* to);

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  const char* next_cr_ = nullptr;
  const char* next_lf_ = nullptr;
  std::vector<char> carry_;
  bool carry_delivered_ = false;  // carry_ was handed out: cleared at the next call
  bool after_cr_ = false;         // the last piece ended in CR: an LF at the next one belongs to it
  bool after_cr_cr_ = false;      // it ended in CR CR: an LF at the next one makes them one line end
  std::size_t owed_empty_ = 0;    // empty lines ended by lone CRs, waiting to be handed out
  std::size_t doubled_ends_ = 0;
  std::size_t doubled_before_line_ = 0;
  bool cut_ = false;  // the line in carry_ was longer than kMaxLine
  bool finished_ = false;
};

}  // namespace vimbro::detail
