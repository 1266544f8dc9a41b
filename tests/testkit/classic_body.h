// The body of an encoded text file as the bit-string codec of vimbro writes it, for tests and fuzz
// targets that hold other code to it.
#pragma once

#include <string>
#include <string_view>

#include "bitcodec.h"
#include "driver.h"

namespace testkit {

// The body lines for bytes, each followed by line_end: full lines of 17 groups, then the last
// line with the groups left and the tail group (empty when the length is a multiple of 51).
inline std::string encoded_body(std::string_view bytes, std::string_view line_end = "\n") {
  std::string body;
  std::size_t at = 0;
  int groups = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    body += encoder::MAKE_CBYTE(encoder::MAKE_CBITS(bytes.substr(at, 3)).view()).view();
    if (++groups == 17) {
      body += line_end;
      groups = 0;
    }
  }
  body += encoder::tail_group(bytes.substr(at)).view();
  body += line_end;
  return body;
}

}  // namespace testkit
