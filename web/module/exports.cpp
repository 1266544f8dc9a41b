// What the JavaScript package needs beyond the C interface, which the module exports as it is:
// the format's facts from its one header, for the package's format object, the number of the
// problems, whose names the package reads from vimbro_problem_name(), the layout in memory and
// the values of what the package reads and writes field by field, and stores in the module's
// memory for a repairer and for a joiner of parts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "vimbro/c.h"
#include "vimbro/decoder.h"
#include "vimbro/fault.h"
#include "vimbro/format.h"
#include "vimbro/repair.h"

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
// flag and the percent as 32-bit words and the 16 bytes of the file's check value; a
// vimbro_join_report as its outcome's word and 64-bit words (size, parts, missing, spare) with
// the percent between them; and the values of the outcomes and of what became of a section.
static_assert(sizeof(unsigned) == 4 && offsetof(vimbro_part_place, part) == 0 &&
              offsetof(vimbro_part_place, parts) == 8 && offsetof(vimbro_part_place, parity) == 16 &&
              offsetof(vimbro_part_place, offset) == 24 && offsetof(vimbro_part_place, piece_size) == 32 &&
              offsetof(vimbro_part_place, file_size) == 40 &&
              offsetof(vimbro_part_place, file_xxh128) == 48 && offsetof(vimbro_part_place, percent) == 64 &&
              sizeof(vimbro_part_place) == 72);
static_assert(sizeof(vimbro_join_outcome) == 4 && offsetof(vimbro_join_report, outcome) == 0 &&
              offsetof(vimbro_join_report, size) == 8 && offsetof(vimbro_join_report, parts) == 16 &&
              offsetof(vimbro_join_report, percent) == 24 && offsetof(vimbro_join_report, missing) == 32 &&
              offsetof(vimbro_join_report, spare) == 40 && sizeof(vimbro_join_report) == 48);
static_assert(VIMBRO_JOIN_WHOLE == 0 && VIMBRO_JOIN_REBUILT == 1 && VIMBRO_JOIN_MISSING == 2 &&
              VIMBRO_JOIN_BEYOND == 3 && VIMBRO_JOIN_WRONG_CHECK == 4 && VIMBRO_JOIN_STORE_FAILED == 5);
static_assert(VIMBRO_PART_TAKEN == 0 && VIMBRO_PART_COPY == 1 && VIMBRO_PART_CONFLICT == 2 &&
              VIMBRO_PART_MISFIT == 3 && VIMBRO_PART_STORE_FAILED == 4);

namespace {

struct MemoryRepairer {
  struct Kept {
    int outcome;
    std::size_t first_line;
    std::size_t last_line;
    std::string name;
    std::string words;
    std::string file;
  };
  std::string areas[3];
  std::vector<Kept> kept;
  vimbro::Repairer repairer{store()};

  vimbro::RepairStore store() {
    vimbro::RepairStore store;
    store.context = this;
    store.write = [](void* context, vimbro::RepairArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      std::string& data = static_cast<MemoryRepairer*>(context)->areas[static_cast<int>(area)];
      try {
        if (data.size() < offset + size) data.resize(offset + size, '\0');
      } catch (const std::bad_alloc&) {
        return false;
      }
      std::memcpy(data.data() + offset, bytes, size);
      return true;
    };
    store.read = [](void* context, vimbro::RepairArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      const std::string& data = static_cast<MemoryRepairer*>(context)->areas[static_cast<int>(area)];
      for (std::size_t i = 0; i < size; ++i)
        bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
      return true;
    };
    store.clear = [](void* context) {
      for (std::string& data : static_cast<MemoryRepairer*>(context)->areas) data.clear();
      return true;
    };
    store.done = [](void* context, const vimbro::RepairReport& report) {
      auto& self = *static_cast<MemoryRepairer*>(context);
      std::string file;
      if (report.outcome == vimbro::RepairOutcome::kRebuilt) {
        file = self.areas[static_cast<int>(vimbro::RepairArea::kFile)];
        file.resize(report.size, '\0');
      }
      self.kept.push_back({static_cast<int>(report.outcome), report.first_line, report.last_line, report.name,
                           vimbro::describe(report), std::move(file)});
    };
    return store;
  }
};

// A joiner (vimbro/join.h, through the C interface) whose store is the module's memory: the file
// as its parts come, and their parity lines; after a finish that joined it, the file alone.
struct MemoryJoiner {
  std::string areas[2];
  vimbro_joiner* joiner = nullptr;
  bool joined = false;

  static int write(void* context, vimbro_join_area area, std::uint64_t offset, const unsigned char* bytes,
                   std::size_t size) {
    std::string& data = static_cast<MemoryJoiner*>(context)->areas[area];
    // A place that no memory of the module holds (the module's addresses are 32 bits).
    if (offset > data.max_size() || size > data.max_size() - offset) return 0;
    try {
      if (data.size() < offset + size) data.resize(static_cast<std::size_t>(offset + size), '\0');
    } catch (const std::bad_alloc&) {
      return 0;
    }
    std::memcpy(data.data() + offset, bytes, size);
    return 1;
  }
  static int read(void* context, vimbro_join_area area, std::uint64_t offset, unsigned char* bytes,
                  std::size_t size) {
    const std::string& data = static_cast<MemoryJoiner*>(context)->areas[area];
    // Bytes never written are any value to the joiner: zero.
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
    return 1;
  }
};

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

// A repairer (vimbro/repair.h) whose store is the module's memory, for the package, which holds
// a whole text anyway: each report is kept with a copy of its rebuilt file. NULL on no memory.
__attribute__((used)) void* vimbro_memory_repairer_create() {
  try {
    return new MemoryRepairer();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
__attribute__((used)) void vimbro_memory_repairer_destroy(void* repairer) {
  delete static_cast<MemoryRepairer*>(repairer);
}
// The lines to rebuild (those of the faults): count of them at lines. 0 on no memory, else 1.
__attribute__((used)) int vimbro_memory_repairer_select(void* repairer, const std::size_t* lines,
                                                        std::size_t count) {
  try {
    static_cast<MemoryRepairer*>(repairer)->repairer.select(std::vector<std::size_t>(lines, lines + count));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
// The whole text, then its end. 0 on no memory, else 1.
__attribute__((used)) int vimbro_memory_repairer_run(void* repairer, const char* text, std::size_t size) {
  try {
    auto& self = *static_cast<MemoryRepairer*>(repairer);
    self.repairer.feed(std::string_view(text, size));
    self.repairer.finish();
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
// A piece of a text read as it comes, and its end, for a stream: the reports come as each
// section's repair data ends. 0 on no memory, else 1.
__attribute__((used)) int vimbro_memory_repairer_feed(void* repairer, const char* text, std::size_t size) {
  try {
    static_cast<MemoryRepairer*>(repairer)->repairer.feed(std::string_view(text, size));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
__attribute__((used)) int vimbro_memory_repairer_finish(void* repairer) {
  try {
    static_cast<MemoryRepairer*>(repairer)->repairer.finish();
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
// Drops the reports kept so far, and their files.
__attribute__((used)) void vimbro_memory_repairer_forget(void* repairer) {
  static_cast<MemoryRepairer*>(repairer)->kept.clear();
}
__attribute__((used)) std::size_t vimbro_memory_repairer_count(const void* repairer) {
  return static_cast<const MemoryRepairer*>(repairer)->kept.size();
}
// Report i: its outcome, the first and last lines of its section (through first and last), and
// its name, words and file (their sizes through sizes[0], [1], [2]); out of range: -1.
__attribute__((used)) int vimbro_memory_repairer_report(const void* repairer, std::size_t i,
                                                        std::size_t* lines, const char** texts,
                                                        std::size_t* sizes) {
  const auto& self = *static_cast<const MemoryRepairer*>(repairer);
  if (i >= self.kept.size()) return -1;
  const MemoryRepairer::Kept& kept = self.kept[i];
  lines[0] = kept.first_line;
  lines[1] = kept.last_line;
  texts[0] = kept.name.data();
  sizes[0] = kept.name.size();
  texts[1] = kept.words.data();
  sizes[1] = kept.words.size();
  texts[2] = kept.file.data();
  sizes[2] = kept.file.size();
  return kept.outcome;
}

// A joiner of the parts of file name (size bytes), whose first part seen is at *place, with its
// store in the module's memory; vimbro_memory_joiner_joiner() gives the C interface's joiner for
// its calls. NULL with *error set as vimbro_joiner_create() sets it.
__attribute__((used)) void* vimbro_memory_joiner_create(const char* name, std::size_t size,
                                                        const vimbro_part_place* place, vimbro_error* error) {
  MemoryJoiner* memory = nullptr;
  try {
    memory = new MemoryJoiner();
  } catch (const std::bad_alloc&) {
    *error = VIMBRO_NO_MEMORY;
    return nullptr;
  }
  const vimbro_join_store store{memory, MemoryJoiner::write, MemoryJoiner::read};
  memory->joiner = vimbro_joiner_create(name, size, place, &store, error);
  if (memory->joiner == nullptr) {
    delete memory;
    return nullptr;
  }
  return memory;
}
__attribute__((used)) void vimbro_memory_joiner_destroy(void* joiner) {
  auto* memory = static_cast<MemoryJoiner*>(joiner);
  if (memory != nullptr) vimbro_joiner_destroy(memory->joiner);
  delete memory;
}
__attribute__((used)) vimbro_joiner* vimbro_memory_joiner_joiner(void* joiner) {
  return static_cast<MemoryJoiner*>(joiner)->joiner;
}
// vimbro_joiner_finish(); a file joined (whole or rebuilt) is then held at its size, without the
// parity lines, which nothing reads any more. 1, or 0 on no memory (and no file given).
__attribute__((used)) int vimbro_memory_joiner_finish(void* joiner, vimbro_join_report* report) {
  auto& self = *static_cast<MemoryJoiner*>(joiner);
  if (!vimbro_joiner_finish(self.joiner, report)) return 0;
  self.joined = report->outcome == VIMBRO_JOIN_WHOLE || report->outcome == VIMBRO_JOIN_REBUILT;
  if (!self.joined) return 1;
  // The bytes that passed the file's check: read() gives zero for any never written.
  try {
    self.areas[VIMBRO_JOIN_FILE].resize(static_cast<std::size_t>(report->size), '\0');
  } catch (const std::bad_alloc&) {
    self.joined = false;
    return 0;
  }
  std::string().swap(self.areas[VIMBRO_JOIN_PARITY]);
  return 1;
}
// The joined file's bytes and their number in *size, after vimbro_memory_joiner_finish() joined
// it; else NULL and 0.
__attribute__((used)) const char* vimbro_memory_joiner_file(const void* joiner, std::size_t* size) {
  const auto& self = *static_cast<const MemoryJoiner*>(joiner);
  *size = self.joined ? self.areas[VIMBRO_JOIN_FILE].size() : 0;
  return self.joined ? self.areas[VIMBRO_JOIN_FILE].data() : nullptr;
}
// Drops the bytes held, once the file is given out: a file whole with every parity section taken
// has nothing more to take, and its joiner still compares the copies of its parts that come later.
__attribute__((used)) void vimbro_memory_joiner_forget(void* joiner) {
  auto& self = *static_cast<MemoryJoiner*>(joiner);
  self.joined = false;
  for (std::string& data : self.areas) std::string().swap(data);
}

}  // extern "C"
