// What the JavaScript package needs beyond the C interface, which the module exports as it is:
// the format's facts from its one header, for the package's format object, and the layout of the
// decoder's event in memory, which the package reads field by field.
#include <cstddef>
#include <iterator>
#include <string_view>

#include "vimbro/c.h"
#include "vimbro/decoder.h"
#include "vimbro/format.h"

// The package reads a vimbro_event as six 32-bit words: kind, size, line, problem, fault line,
// detail.
static_assert(sizeof(std::size_t) == 4 && sizeof(vimbro_event_kind) == 4 && sizeof(vimbro_problem) == 4);
static_assert(offsetof(vimbro_event, kind) == 0 && offsetof(vimbro_event, size) == 4 &&
              offsetof(vimbro_event, line) == 8 && offsetof(vimbro_event, fault) == 12 &&
              offsetof(vimbro_fault, problem) == 0 && offsetof(vimbro_fault, line) == 4 &&
              offsetof(vimbro_fault, detail) == 8 && sizeof(vimbro_event) == 24);
// And a vimbro_repairs as the frame's bytes and five words: its length, the cut width, the three
// flags.
static_assert(VIMBRO_MAX_FRAME == 64 && sizeof(int) == 4 && offsetof(vimbro_repairs, frame) == 0 &&
              offsetof(vimbro_repairs, frame_length) == 64 && offsetof(vimbro_repairs, cut_width) == 68 &&
              offsetof(vimbro_repairs, byte_order_mark) == 72 &&
              offsetof(vimbro_repairs, space_stuffing) == 76 &&
              offsetof(vimbro_repairs, character_references) == 80 && sizeof(vimbro_repairs) == 84);

namespace {

constexpr std::string_view kTexts[] = {vimbro::kHeaderPrefix, vimbro::kBeginLine, vimbro::kEndLine,
                                       vimbro::kLineEnd};
constexpr std::size_t kNumbers[] = {vimbro::kLineDigits, vimbro::kLineBytes, vimbro::kMaxLine,
                                    vimbro::kMaxNameLength, vimbro::kDecodeBufferSize};

}  // namespace

extern "C" {

// The format's marker texts: 0 the header prefix, 1 the begin line, 2 the end line, 3 the line
// end; its bytes, their number in *size. NULL (and 0) for any other index.
__attribute__((used)) const char* vimbro_format_text(int index, std::size_t* size) {
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(kTexts)) {
    *size = 0;
    return nullptr;
  }
  *size = kTexts[index].size();
  return kTexts[index].data();
}

// The format's numbers: 0 digits of a full body line, 1 its bytes, 2 the longest line read, 3 the
// longest header name, 4 the decoder's buffer for whole lines; 0 for any other index.
__attribute__((used)) std::size_t vimbro_format_number(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(kNumbers)) return 0;
  return kNumbers[index];
}

}  // extern "C"
