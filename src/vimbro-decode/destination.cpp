// The destination of a decoded file, as a section's header or a joined file's name gives it.
#include "destination.h"

#include <optional>

#include "platform/names.h"
#include "shown_names.h"
#include "vimbro/names.h"

namespace decode_tool {

Destination choose_destination(const Options& options, std::string_view name, std::size_t ordinal) {
  const std::string shown_name = tools::shown_name(name);
  if (options.output && ordinal > 1)
    return {"", "", "second section \"" + shown_name + "\", but -o names a single output; not decoded"};
  std::string path;
  if (options.output) {
    path = *options.output;
  } else if (std::optional<std::string> local = vimbro::local_name(name);
             local && platform::names_plain_file(*local)) {
    path = *local;
  } else {
    return {"", "", "header name \"" + shown_name + "\" gives no usable file name; use -o"};
  }
  // A name that -o gave is shown as the user's own names are; one from the header as its name.
  std::string shown = path == "-"      ? "standard output"
                      : options.output ? vimbro::printable(path)
                                       : tools::shown_name(path);
  return {path, shown, ""};
}

}  // namespace decode_tool
