// Numbers with their digits in groups of three.
#include "numbers.h"

namespace tools {

std::string grouped(std::uint64_t value) {
  // Built a character at a time: g++ 12 warns wrongly of an overlap in std::string::insert here.
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string bytes(std::uint64_t count) { return grouped(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace tools
