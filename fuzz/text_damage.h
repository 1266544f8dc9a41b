// The damage that the fuzz targets do to a text: one step of a kind and a place from the input's
// bytes, a line lost, doubled or swapped, a character changed, added or taken away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, stop - at));
    at = stop;
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

inline std::size_t pick(std::uint32_t value, std::size_t count) { return count == 0 ? 0 : value % count; }

// One damage: kind, then a 32-bit place.
inline void damage(std::string& text, unsigned char kind, std::uint32_t place) {
  std::vector<std::string> lines = lines_of(text);
  if (lines.empty()) return;
  const std::size_t line = pick(place, lines.size());
  const std::size_t other = pick(place >> 16, lines.size());
  switch (kind % 7) {
    case 0:  // a line lost
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
      break;
    case 1:  // a line doubled
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), lines[line]);
      break;
    case 2:  // two lines swapped
      std::swap(lines[line], lines[other]);
      break;
    default: {
      std::string& target = lines[line];
      if (target.empty()) break;
      const std::size_t column = pick(place >> 8, target.size());
      const char character = static_cast<char>(48 + (kind >> 3) % 64);
      if (kind % 7 == 3) target[column] = character;  // a character changed
      if (kind % 7 == 4) target.insert(target.begin() + static_cast<std::ptrdiff_t>(column), character);
      if (kind % 7 == 5) target.erase(column, 1);                                 // a character taken away
      if (kind % 7 == 6) target[column] = static_cast<char>(target[column] ^ 1);  // a neighbour
      break;
    }
  }
  text = joined(lines);
}

}  // namespace fuzz
