// The order of two mail channels: a reply quoted first and then sent in quoted-printable (mutt and
// neomutt with allow_8bit=no, git send-email): the frame ("> ", "> > ", ">>") stands on every line
// that the reply made, and quoted-printable's soft line break ("=" at the end of a piece) then
// broke the longer of those lines after their frame, so that the rest of such a line stands on
// the next line without it. Undone in that order: the rest of a line broken by a soft line break
// is taken as it stands, before the frame would come off the lines of its own.
//
// A rest that happens to begin with the frame's characters (a frame ">" and a rest that begins
// with the digit ">") reads both ways; once a rest without its frame was seen in a section, every
// rest in it is read so (FrameOrder holds that).
//
// Contract: plain values; no allocation, no I/O, never fails.
#pragma once

#include <optional>
#include <string_view>

namespace vimbro::detail {

class FrameOrder {
 public:
  // A new section (or envelope line).
  void start() noexcept { unframed_ = false; }
  // text, a line of a section behind frame, after the frame: without the frame when it has it;
  // as it stands when it is the rest of a line broken by a soft line break (after_soft_break)
  // without the frame, or once such a rest was seen; nothing when it has no frame and is no such
  // rest (the caller's judgement then: damage, or a bare quote).
  std::optional<std::string_view> content(std::string_view text, std::string_view frame,
                                          bool after_soft_break) noexcept;
  // Whether a rest without its frame was seen: quoted-printable after the frame.
  bool unframed() const noexcept { return unframed_; }

 private:
  bool unframed_ = false;
};

}  // namespace vimbro::detail
