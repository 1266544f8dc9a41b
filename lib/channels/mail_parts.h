// A mail's text part in base64, read through that encoding as its headers say: a text attached to
// a mail (as most mail programs send a file of text) arrives as lines of base64, in which no
// marker of the format can be seen. Where the input is a mail or a mailbox, its header lines (at
// the start of the input, after a mailbox's "From " line, after a multipart boundary) say how each
// part's body is encoded; the body of a part whose Content-Transfer-Encoding is base64 is decoded,
// and the lines of the text it holds are read in its place, at the line of the base64 where each
// ends. Nothing is guessed: a body whose headers say nothing is read as it stands (the
// quoted-printable stage reads a quoted-printable body, by its own rules), and a line of the body
// that is no base64 ends the decoding there. Multipart bodies (their boundaries, nested ones too),
// several mails of an mbox (a "From " line after an empty line or at the start) are followed.
//
// Contract: plain values; what it keeps is bounded (a decoded line longer than kMaxLine is cut,
// as the line reader cuts one); no I/O; never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channels/lines.h"

namespace vimbro::detail {

class MailParts {
 public:
  // A new input.
  void reset();
  // The next physical line of the input, without its line end (cut: only its start was kept):
  // to be read as it stands; taken here, a line of a base64 body, whose text comes out of
  // next_line(); or waiting there after the text's last line, which it ended.
  enum class Taken { kAsItStands, kTaken, kWaits };
  Taken take(std::string_view line, bool cut);
  // The next whole line of the text decoded, or the physical line that waits (physical), valid
  // until the next call; false when none waits.
  bool next_line(Line& line, bool& physical);
  // The input ended: the decoded text's last line, without a line end, waits too. True when it
  // made one wait.
  bool finish();
  // Whether a base64 body is being read, or lines of its text wait: every line goes through take().
  bool decoding() const { return state_ == State::kBase64 || ready_from_ < ready_.size(); }
  // Lines were read past this stage (full body lines, which are none of a mail's structure).
  void passed() { previous_empty_ = false; }
  // Whether lines may pass it unseen: a body read as it stands, in no multipart body, so that only
  // a mailbox's "From " line (after an empty one) can start a mail; and such lines passed, the last
  // of them empty or not.
  bool idle() const { return state_ == State::kBody && boundaries_.empty() && ready_from_ == ready_.size(); }
  void skipped(bool last_empty) { previous_empty_ = last_empty; }

 private:
  enum class State { kStart, kHeaders, kBody, kBase64 };
  // The header field gathered, read for what it says of the body.
  void end_of_field();
  // A boundary of a multipart body being read, or a mailbox's next mail (a "From " line
  // after_empty): true, and the state it starts.
  bool structure_line(std::string_view line, bool after_empty);
  // A byte of the text decoded; the line being made ends; the text ends (the base64 body did).
  void decoded(char c);
  void end_line();
  void end_text();
  // The base64 body ended before line: its text ends, and line waits after its last line.
  Taken after_text(std::string_view line, bool cut);

  State state_ = State::kStart;
  bool previous_empty_ = true;  // the line before was empty (or none came): a "From " line may follow
  // The header lines of the part being read: the field that may go on on the next line, and what
  // the fields said.
  std::string field_;
  bool base64_ = false;
  std::string boundary_;
  // The boundaries of the multipart bodies the part being read is in, innermost last.
  std::vector<std::string> boundaries_;
  // The base64 being decoded: the bits of the quantum being read, and the text of the line being
  // made, with its lines made and not yet handed out.
  std::uint32_t bits_ = 0;
  std::size_t bit_count_ = 0;
  std::string text_;
  bool text_cut_ = false;
  bool after_cr_ = false;
  std::vector<std::string> ready_;
  std::vector<bool> ready_cut_;
  std::size_t ready_from_ = 0;
  std::size_t physical_ = 0;  // the physical line that waits, counted from 1 among them; 0: none
};

}  // namespace vimbro::detail
