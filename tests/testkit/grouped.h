// A number as the tools write it in their messages: digits in groups of three parted by commas,
// written here apart from the tools' own helper so that a test compares two makings of it.
#pragma once

#include <cstdint>
#include <string>

namespace testkit {

inline std::string grouped(std::uint64_t value) {
  std::string text;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) text.insert(text.begin(), ',');
    text.insert(text.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
    ++digits;
  } while (value != 0);
  return text;
}

}  // namespace testkit
