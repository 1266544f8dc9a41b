// The opening and the commit of vimbro-encode's destinations, and the size that lays a text out.
#include "section_writing.h"

#include "platform/files.h"

namespace encode_tool {

bool open_destination(Destination& destination, const std::string& target, bool allow_stream, bool replace) {
  const tools::Opening opening = tools::open_destination(destination.output, target, allow_stream, replace);
  if (opening.opened()) return true;
  // The message names destination.shown, not target, so the caller sets shown before opening.
  say(tools::describe_opening(opening, destination.shown));
  return false;
}

int commit(Destination& destination) {
  const int error = destination.output.commit();
  if (error == 0) return kEncoded;
  if (error == EPIPE) platform::end_as_broken_pipe();
  say(destination.shown + ": " + tools::commit_failure(error));
  return kIncomplete;
}

std::optional<std::uint64_t> layout_size(const std::string& input, const std::string& shown_input,
                                         tools::BlockReader& reader, SpooledInput& spooled, bool read_twice) {
  if (!read_twice || input != "-") {
    // The test is whether there is a size, not its value: an empty regular file gives 0 and is
    // returned without spooling. Without read_twice, "-" is asked for its size too.
    if (const std::optional<std::uint64_t> size = platform::regular_file_size(input)) return size;
  }
  // This uses up the reader, so from here on the caller takes the bytes from spooled.
  if (const int error = spooled.take(reader); error != 0) {
    say(shown_input + ": " + tools::reason(error));
    return std::nullopt;
  }
  return spooled.size();
}

}  // namespace encode_tool
