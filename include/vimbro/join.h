// Joining the parts of a file (format.h) back into the file: the sections of its parts taken in
// any order, each written at its place through the caller's store as its bytes come, the parts
// that never arrived rebuilt from the parity that the others carry, the whole held to the file's
// size and XXH3-128.
//
//   // At each kSectionStart whose decoder.part() is a part (part != 0):
//   std::optional<std::string> file = vimbro::joined_name(decoder.name(), decoder.part());
//   find or make the Joiner for it: joiner.belongs(*file, place), or
//       vimbro::Joiner joiner(*file, place, store);
//   joiner.start(place);
//   kBytes: joiner.add(out, event.size);   kSectionEnd: joiner.end();   kFault: joiner.abandon();
//   when joiner.whole(), or when the text ends: vimbro::JoinReport report = joiner.finish();
//
// Contract. The store's calls do the I/O; a Joiner does none, keeps nothing it is given past the
// call, and holds 2 bits a part (kMaxParts at most), 64 KiB and the check value of each part
// taken (some 40 bytes), and for a rebuild 16 bytes a stripe of a group and one batch of stripes
// (8 MiB at most). Bytes go into the store only at the
// place of a part not taken yet and within its size: a section that fails afterwards (abandon())
// costs nothing, and no part overwrites another. A section whose bytes differ from those of its
// part taken before is a conflict; one whose place or size does not fit the parts taken is a
// misfit: neither is taken. Calls out of order (add() or end() with no start(), start() of a
// place that belongs() refuses) are ignored and, for end(), kMisfit. finish() may be called once
// the last section has ended; the file's bytes are then in the store's kFile area from offset 0
// (whole only when the report says kWhole or kRebuilt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"
#include "format.h"

namespace vimbro {

// (part_header_name() and joined_name(), the names of parts, are in format.h.)

// The store's areas: the file (byte n at n) and its parity lines' bytes (parity line q at q * 51).
enum class JoinArea { kFile, kParity };

struct JoinStore {
  void* context = nullptr;
  // Writes size bytes at offset of area; false when that failed.
  bool (*write)(void* context, JoinArea area, std::uint64_t offset, const unsigned char* bytes,
                std::size_t size) = nullptr;
  // Reads size bytes at offset of area into bytes (those never written: any value); false when
  // that failed.
  bool (*read)(void* context, JoinArea area, std::uint64_t offset, unsigned char* bytes,
               std::size_t size) = nullptr;
};

// What became of a part's section at its end.
enum class PartTaken {
  kTaken,        // the first copy of its part: it counts
  kCopy,         // its part was taken before, with the same bytes: nothing more to do
  kConflict,     // its part was taken before, with other bytes
  kMisfit,       // its place or size does not fit the parts of its file
  kStoreFailed,  // a store call failed
};

enum class JoinOutcome {
  kWhole,        // every part arrived; the file is in the store, its size and check value hold
  kRebuilt,      // parts that did not arrive were rebuilt from the parity; the check holds
  kMissing,      // parts are missing and no parity came with the parts
  kBeyond,       // more is missing than the parity that arrived rebuilds
  kWrongCheck,   // the file joined (and rebuilt) fails the check value of the whole file
  kStoreFailed,  // a store call failed
};

struct JoinReport {
  JoinOutcome outcome = JoinOutcome::kMissing;
  std::string name;  // the file's
  std::uint64_t size = 0;
  std::uint64_t parts = 0;
  unsigned percent = 0;                // the parity that the parts carry; 0: none
  std::vector<std::uint64_t> missing;  // the parts (from 1) whose pieces did not arrive, ascending
  // kWhole and kRebuilt with parity: how many more parts, any of those that arrived, could have
  // been lost and still been rebuilt (at least that many).
  std::uint64_t spare = 0;
};

// What the report says, for a message after the file's name: "12 parts joined", "10 of 12 parts
// joined, parts 3 and 7 rebuilt from the parity; 1 more could be lost", "parts 3 and 7 of 12
// missing", "parts 3-5 of 12 missing, more than the parity that arrived rebuilds".
VIMBRO_API std::string describe(const JoinReport& report);
// The parts of list, as describe() writes them: "part 3", "parts 3 and 7", "parts 3-5, 9 and 12".
VIMBRO_API std::string describe_parts(const std::vector<std::uint64_t>& list);

class VIMBRO_API Joiner {
 public:
  // The join of file `name`, whose first part seen is at place (place.part is not 0).
  Joiner(std::string_view name, const PartPlace& place, JoinStore store);
  Joiner(Joiner&& other) noexcept;
  Joiner& operator=(Joiner&& other) noexcept;
  ~Joiner();

  // Whether a part (its file's name, its place) is one of this file's: the same name, number of
  // parts, size, check value and parity.
  bool belongs(std::string_view name, const PartPlace& place) const noexcept;
  // A section of this file starts at place; its bytes follow, then end() or abandon(). A section
  // still open is abandoned first.
  void start(const PartPlace& place) noexcept;
  void add(const void* bytes, std::size_t size) noexcept;
  // The section passed every check of the decoder.
  PartTaken end() noexcept;
  // The section failed: it does not count.
  void abandon() noexcept;

  // Whether every piece has been taken.
  bool whole() const noexcept;
  // The parts whose pieces have not been taken, ascending.
  std::vector<std::uint64_t> missing() const;
  // The file joined: rebuilt where parts are missing and parity allows, and checked.
  JoinReport finish();

  const std::string& name() const noexcept;
  // The file's facts, as its parts give them.
  const PartPlace& file() const noexcept;

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace vimbro
