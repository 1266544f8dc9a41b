// What a channel did to the lines of a section with repair data, undone for the Repairer with the
// decoder's own stages (channel.h, quoted_printable.h, envelope.h), so that every channel the
// decoder undoes is one that repair works through: the frame of a quoted or indented copy (and
// a bare quote before a line that begins with ">"), a byte-order mark, the tags of a web page's
// block, the references of its source, space-stuffing, a raw mail's quoted-printable (soft line
// breaks, "=3D"), and lines cut at a width below 68 (the body's lines and the repair data's
// alike), with envelope lines cut or broken by a soft line break joined back from their pieces,
// and a mail's text part in base64 decoded as its headers say (mail_parts.h).
// The input's encoding and its line ends (CR CR LF of a terminal's log) are undone before it, by
// the same readers as the decoder's.
//
// It reads one physical line at a time and hands the Repairer the lines as they were sent: a
// marker or envelope line (its frame and tags off, its pieces joined), a line of digits (its
// pieces joined, its quoted-printable and references undone), or a damaged line (one without the
// frame, a quoted-printable that a mail program does not write, a piece that does not fit the
// cut). A piece that was lost costs the line it belonged to, never the lines after it: the pieces
// of a line cut at W are W digits each and a last of 68 mod W, and a piece of another length ends
// the line it came in (where W divides 68 every piece looks alike, and a lost one shifts the rest).
//
// Contract: plain values; the views handed out are valid during the call that hands them out.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channel.h"
#include "channels/flowed.h"
#include "channels/mail_parts.h"
#include "channels/quoted_printable.h"
#include "channels/screen_markers.h"
#include "channels/soft_break_frame.h"
#include "format/envelope.h"

namespace vimbro::detail {

class RepairChannel {
 public:
  enum class Kind { kMarker, kDigits, kDamaged };
  // Where the logical lines go: a context and a call, which keep the reader's own types out of
  // the library's exported ones.
  struct Output {
    void* context = nullptr;
    void (*taken)(void* context, Kind kind, std::string_view text) = nullptr;
    void take(Kind kind, std::string_view text) const { taken(context, kind, text); }
  };

  // A section with repair data begins at its prelude, behind frame (the frame that stood before
  // the marker line handed out last).
  void open();
  // It ended (its repair data's last line, or the next section).
  void close() { open_ = false; }
  // Whether the pieces of an envelope line are being gathered: every line goes to line() then,
  // also outside a section.
  bool gathering() const { return !gathered_.empty(); }
  // Whether a line of 68 digits would be handed on as it stands: no frame, cut or
  // quoted-printable shows, and nothing waits. A reader may then take such lines itself.
  bool plain() const {
    return open_ && !mail_.decoding() && frame_.empty() && width_ == 0 && !first_digits_ && !holding_ &&
           !short_waiting_ && !flowed_.holding() && !rows_.holding() && !empty_waits_ &&
           joined_length_ == 0 && gathered_.empty() && !quoted_printable_.shown() &&
           !quoted_printable_.holding();
  }

  // Whether lines outside sections may go unread (mail_parts.h's idle()), and such lines went.
  bool mail_idle() const { return mail_.idle(); }
  void mail_skipped(bool last_empty) { mail_.skipped(last_empty); }
  // The next physical line, without its line end; too_long: only its start was kept.
  void line(std::string_view text, bool too_long, const Output& out);
  // The end of the input: what waits is handed out.
  void finish(const Output& out);

 private:
  // A line of the text (a physical one, or one of a mail's base64 part); the lines of that part.
  void read_line(std::string_view text, bool too_long, const Output& out);
  void mail_lines(const Output& out);
  // The flowed stage (flowed.h): true when the line was taken (a piece held, or the pieces
  // joined and handed on); a held piece that the line does not go on is handed on first.
  bool flowed_stage(std::string_view text, bool too_long, const Output& out);
  void release_flowed(const Output& out);
  // The screen-marker stage (screen_markers.h), as the section reader's.
  bool marker_stage(std::string_view text, bool too_long, const Output& out);
  void release_rows(const Output& out);
  void digits(std::string_view content, const Output& out);
  void joined_digits(std::string_view digits, const Output& out);
  void marker(std::string_view content, const Output& out);
  // Pieces of an envelope line that were no envelope line: handed out as they came.
  void pieces_failed(const Output& out);
  // A short line waits for the next: the last body line before the end marker, damage elsewhere.
  void settle_short(bool end_marker_follows, const Output& out);
  void whole_or_short(std::string_view digits, const Output& out);

  MailParts mail_;
  bool open_ = false;
  std::string frame_;
  std::string marker_frame_;
  QuotedPrintable quoted_printable_;
  FrameOrder frame_order_;
  UndoneLine undone_{};
  FlowedJoiner flowed_;
  MarkedRows rows_;
  bool empty_waits_ = false;  // an empty line inside a section waits for the next (print.h)
  bool handing_on_ = false;   // the line being read is one that those stages hand on
  std::array<char, kLineDigits + 1> flowed_quote_room_{};
  std::string print_room_;  // a line with a printer's glyphs mapped back (print.h)
  // The cut: its width (0 while none shows), the first digit line held while it may be a piece,
  // and the pieces of the line being joined.
  std::size_t width_ = 0;
  bool first_digits_ = true;
  std::string held_;
  bool holding_ = false;
  std::array<char, kLineDigits> joined_{};
  std::size_t joined_length_ = 0;
  std::size_t pieces_ = 0;
  std::string short_;
  bool short_waiting_ = false;
  // An envelope line in pieces, and the lines it took, to be read again when it is none.
  EnvelopePieces envelope_;
  std::vector<std::string> gathered_;
};

}  // namespace vimbro::detail
