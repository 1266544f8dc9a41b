// The encoder's main procedure: one run from the command-line words to the end marker.
#pragma once

#include <string_view>

#include "bitcodec.h"
#include "services.h"

namespace encoder {

// Exit statuses of a run.
inline constexpr int kSuccess = 0;
// The output could not be written completely, or the input could not be read to its end.
inline constexpr int kIncomplete = 1;

// Prints the banner and the echo, then the usage text, a failure message, or one dot per body
// line while it writes the encoded text file of input_name to output_name. Returns the exit
// status: kIncomplete after a read or write error, kSuccess on every other path.
int VIMBRO(services::Word input_name, services::Word output_name);

// The tail group of the last one or two bytes of a file: 2 characters for one byte, 3 for two,
// the zero fill bits standing in front of the data bits. Any other length gives the empty group.
GroupText tail_group(std::string_view last_bytes);

}  // namespace encoder
