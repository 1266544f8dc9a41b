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
    // -C: the folder that the files go in, checked before the run.
    if (options.directory) path = *options.directory + (options.directory->ends_with('/') ? "" : "/") + path;
  } else {
    return {"", "", "header name \"" + shown_name + "\" gives no usable file name; use -o"};
  }
  std::string shown = tools::shown_file(path, "standard output");
  return {path, shown, ""};
}

}  // namespace decode_tool
