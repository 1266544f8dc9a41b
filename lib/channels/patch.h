// The patch stage of the channel layer: the "+" that `git diff`, `git format-patch` and the mail
// of `git send-email` put before every line of a text added to a tree ("++++ZQFile: NAME",
// "+" and 68 digits, "++++ZQEnd+++"), taken off as part of the section's frame.
//
// The mark belongs to the frame that the header line (or its prelude) stands behind, so that the
// section reader takes it off every line of the section as it takes a quote off, and a line
// without it is no line of the section (a patch that added only some of the text's lines is
// refused line by line). No digit and no marker line begins with a "+" before "+++ZQ", so the
// mark is never a character of the text. The blank a patch puts before a line of context is a
// frame of one blank, which the frame stage already takes off.
//
// Contract: plain functions of a line; none allocates or fails.
#pragma once

#include <cstddef>
#include <string_view>

namespace vimbro::detail {

// The length of the frame before a marker or envelope line ("+++ZQ") at the start of text: a run
// of frame characters (">", blanks, tabs), a patch's "+" and another run of them (a quoted
// patch "> +", a patch of a quoted text "+> "); the frame's own length (frame_length_of) when no
// patch mark stands before "+++ZQ".
std::size_t frame_with_patch_mark(std::string_view text);

// Whether frame, taken off a section's lines, holds a patch's "+".
bool has_patch_mark(std::string_view frame);

}  // namespace vimbro::detail
