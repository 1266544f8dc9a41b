// What the JavaScript package needs beyond the C interface, which the module exports as it is:
// the format's facts from its one header, for the package's format object, the number of the
// problems, whose names the package reads from vimbro_problem_name(), and the layout in memory and
// the values of what the package reads and writes field by field. (Its receiver keeps what must
// wait in the module's memory: vimbro_receiver_create() with no store.)
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "vimbro/c.h"
#include "vimbro/decoder.h"
#include "vimbro/fault.h"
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
// It writes vimbro_encode_options as a word of check, a word of padding and two 64-bit words.
static_assert(offsetof(vimbro_encode_options, check) == 0 && sizeof(int) == 4 &&
              offsetof(vimbro_encode_options, section) == 8 &&
              offsetof(vimbro_encode_options, sections) == 16 && sizeof(vimbro_encode_options) == 24);
// The values it names (index.js): the events, the create errors, the checks, the problems whose
// fault has more numbers, and the problems' number, which is fault.h's.
static_assert(VIMBRO_EVENT_NEED_INPUT == 0 && VIMBRO_EVENT_SECTION_START == 1 && VIMBRO_EVENT_BYTES == 2 &&
              VIMBRO_EVENT_SECTION_END == 3 && VIMBRO_EVENT_FAULT == 4 && VIMBRO_EVENT_FINISHED == 5);
static_assert(VIMBRO_DONE == 0 && VIMBRO_OUTPUT_FULL == 1 && VIMBRO_BAD_NAME == 1 && VIMBRO_BAD_OPTIONS == 3);
static_assert(VIMBRO_NOT_CHECKED == 0 && VIMBRO_CHECKED == 1 && VIMBRO_CHECK_UNKNOWN == 2);
static_assert(VIMBRO_BAD_CUT_LINE == 13 && VIMBRO_SIZE_MISMATCH == 14 && VIMBRO_SECTIONS_MISSING == 18);
static_assert(VIMBRO_PROBLEM_COUNT == vimbro::kProblemCount);
// A vimbro_part_place as 64-bit words (part, parts, offset, piece size, file size), the parity
// flag and the percent as 32-bit words and the 16 bytes of the file's check value.
static_assert(sizeof(unsigned) == 4 && offsetof(vimbro_part_place, part) == 0 &&
              offsetof(vimbro_part_place, parts) == 8 && offsetof(vimbro_part_place, parity) == 16 &&
              offsetof(vimbro_part_place, offset) == 24 && offsetof(vimbro_part_place, piece_size) == 32 &&
              offsetof(vimbro_part_place, file_size) == 40 &&
              offsetof(vimbro_part_place, file_xxh128) == 48 && offsetof(vimbro_part_place, percent) == 64 &&
              sizeof(vimbro_part_place) == 72);
// The receiver's: vimbro_receive_options as a word of join, a word of padding and the eight
// 64-bit words of the key; vimbro_received as thirteen words (kind, size, line, input, the
// fault's problem, line and detail, check, check line, copy_of, may_be_copy, repairable, taken);
// vimbro_received_file as words (source, whole, store failed, name, its length), 64-bit size,
// words (line, input, the rebuild's outcome, first and last line, the join's outcome), 64-bit
// parts, the percent, 64-bit missing and spare, and the words with their length.
static_assert(offsetof(vimbro_receive_options, join) == 0 &&
              offsetof(vimbro_receive_options, copy_key) == 8 && sizeof(vimbro_receive_options) == 72);
static_assert(sizeof(vimbro_received_kind) == 4 && sizeof(vimbro_check) == 4 &&
              sizeof(vimbro_part_taken) == 4 && offsetof(vimbro_received, kind) == 0 &&
              offsetof(vimbro_received, size) == 4 && offsetof(vimbro_received, line) == 8 &&
              offsetof(vimbro_received, input) == 12 && offsetof(vimbro_received, fault) == 16 &&
              offsetof(vimbro_received, check) == 28 && offsetof(vimbro_received, check_line) == 32 &&
              offsetof(vimbro_received, copy_of) == 36 && offsetof(vimbro_received, may_be_copy) == 40 &&
              offsetof(vimbro_received, repairable) == 44 && offsetof(vimbro_received, taken) == 48 &&
              sizeof(vimbro_received) == 52);
static_assert(
    sizeof(vimbro_file_source) == 4 && sizeof(vimbro_repair_outcome) == 4 &&
    sizeof(vimbro_join_outcome) == 4 && sizeof(const char*) == 4 &&
    offsetof(vimbro_received_file, source) == 0 && offsetof(vimbro_received_file, whole) == 4 &&
    offsetof(vimbro_received_file, store_failed) == 8 && offsetof(vimbro_received_file, name) == 12 &&
    offsetof(vimbro_received_file, name_length) == 16 && offsetof(vimbro_received_file, size) == 24 &&
    offsetof(vimbro_received_file, line) == 32 && offsetof(vimbro_received_file, input) == 36 &&
    offsetof(vimbro_received_file, repair_outcome) == 40 &&
    offsetof(vimbro_received_file, first_line) == 44 && offsetof(vimbro_received_file, last_line) == 48 &&
    offsetof(vimbro_received_file, join_outcome) == 52 && offsetof(vimbro_received_file, parts) == 56 &&
    offsetof(vimbro_received_file, percent) == 64 && offsetof(vimbro_received_file, missing) == 72 &&
    offsetof(vimbro_received_file, spare) == 80 && offsetof(vimbro_received_file, words) == 88 &&
    offsetof(vimbro_received_file, words_length) == 92 && offsetof(vimbro_received_file, check) == 96 &&
    sizeof(vimbro_received_file) == 104);
// The values it names: the receiver's events, the outcomes of a rebuild and of a join, what
// became of a part, and where a file comes from.
static_assert(VIMBRO_RECEIVED_NEED_INPUT == 0 && VIMBRO_RECEIVED_SECTION_START == 1 &&
              VIMBRO_RECEIVED_BYTES == 2 && VIMBRO_RECEIVED_SECTION_END == 3 &&
              VIMBRO_RECEIVED_SECTION_HELD == 4 && VIMBRO_RECEIVED_PART == 5 && VIMBRO_RECEIVED_FAULT == 6 &&
              VIMBRO_RECEIVED_FILE == 7 && VIMBRO_RECEIVED_INPUT_DONE == 8 && VIMBRO_RECEIVED_FINISHED == 9);
static_assert(VIMBRO_REBUILT == 0 && VIMBRO_BEYOND_REPAIR == 1 && VIMBRO_NO_REPAIR_DATA == 2 &&
              VIMBRO_WRONG_CHECK == 3 && VIMBRO_STORE_FAILED == 4);
static_assert(VIMBRO_JOIN_WHOLE == 0 && VIMBRO_JOIN_REBUILT == 1 && VIMBRO_JOIN_MISSING == 2 &&
              VIMBRO_JOIN_BEYOND == 3 && VIMBRO_JOIN_WRONG_CHECK == 4 && VIMBRO_JOIN_STORE_FAILED == 5);
static_assert(VIMBRO_PART_TAKEN == 0 && VIMBRO_PART_COPY == 1 && VIMBRO_PART_CONFLICT == 2 &&
              VIMBRO_PART_MISFIT == 3 && VIMBRO_PART_STORE_FAILED == 4);
static_assert(VIMBRO_FILE_REBUILT == 0 && VIMBRO_FILE_JOINED == 1);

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

// The number of problems (VIMBRO_PROBLEM_COUNT): the package reads the name of each at load.
__attribute__((used)) int vimbro_problem_count() { return VIMBRO_PROBLEM_COUNT; }

}  // extern "C"
