// The header names of parts: the file's name, the part's number, and the parity's suffix.
#include <optional>
#include <string>
#include <string_view>

#include "vimbro/format.h"
#include "vimbro/names.h"

namespace vimbro {

namespace {

// Builds a part's header name from the file's name, a dot, the part's number padded with zeros
// (part 7 at width 3 is "007") and the parity suffix, and takes such a name apart by building the
// same ending again.
std::string part_number(const PartPlace& place) {
  const std::string digits = std::to_string(place.part);
  const std::size_t width = part_name_width(place.parts);
  std::string number(width > digits.size() ? width - digits.size() : 0, '0');
  number += digits;
  return number;
}

}  // namespace

std::string part_header_name(std::string_view name, const PartPlace& place) {
  if (place.part == 0) return {};
  std::string header(name);
  header += '.';
  header += part_number(place);
  if (place.parity) header += kParityNameSuffix;
  return header;
}

std::optional<std::string> joined_name(std::string_view header_name, const PartPlace& place) {
  if (place.part == 0) return std::nullopt;
  const std::string suffix = part_header_name("", place);
  // An equal length is refused too, since no file name would be left before the ending.
  if (header_name.size() <= suffix.size() || !header_name.ends_with(suffix)) return std::nullopt;
  std::string name(header_name.substr(0, header_name.size() - suffix.size()));
  if (!is_header_name(name)) return std::nullopt;
  return name;
}

}  // namespace vimbro
