// vimbro-encode --part-size: one file as the texts of its parts, each at most SIZE bytes, as
// files NAME.001.vim, NAME.002.vim, ... in a folder, or one after another on standard output.
#pragma once

#include "options.h"

namespace encode_tool {

// Writes the parts of options' one source; returns the exit status after telling any failure.
int encode_parts(const Options& options);

}  // namespace encode_tool
