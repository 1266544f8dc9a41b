// How the tools write a number in their messages and listings: its digits in groups of three,
// parted by commas ("1,626,603,520"), as the library's repair reports write theirs, so that
// every number a user reads from either tool looks alike.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// value as "1,234,567"; "0" for zero.
std::string grouped(std::uint64_t value);

// "1 byte", "2 bytes", "1,024 bytes": a count of bytes with its word.
std::string bytes(std::uint64_t count);

}  // namespace tools
