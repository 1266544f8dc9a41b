// Rebuilding a section from its repair data (format.h) when lines were lost, doubled, swapped or
// changed on the way.
//
// A Repairer reads a text again, in pieces, after a Decoder found damage in a section whose
// prelude announced repair data. It finds each such section (prelude, header, begin line, body,
// end marker, trailer, repair data), hands every line it reads to the caller's store at an offset
// (the body's lines where they arrived, the repair data's lines), and at the end of the repair
// data rebuilds the file in the store: it puts the lines that arrived back where they belong,
// using the checks of the slices to find lines that were lost, doubled or changed, rebuilds the
// others from the parity, and holds the result to the size and XXH3-128 that the repair data
// carries. Only then is the report kRebuilt; the file's bytes are then in the store's kFile
// area, from offset 0, and nowhere else.
//
//   vimbro::Repairer repairer(store);
//   repairer.select({12, 4077});  // lines of the faults that the Decoder reported, optional
//   for each piece of the text: repairer.feed(piece);
//   repairer.finish();
//   for (const vimbro::RepairReport& report : repairer.reports()) ...
//
// Contract. The store's calls do the I/O; the Repairer does none, keeps the pieces it is fed
// for no longer than the call, and allocates as it reads: a line's text, and for each section
// tables of its slices' checks and of the damaged lines (about 1 % of the file's size in all,
// and never more than the damage found plus a bound). The text is read as the Decoder reads it,
// through the same stages: its encoding (UTF-16, UTF-32), its line ends (LF, CR LF, CR, a
// terminal log's CR CR LF), the blanks at their ends, and what a channel did that the Decoder
// undoes (a frame, a web page's tags and references, space-stuffing, a raw mail's
// quoted-printable, lines and envelope lines cut at a width), so that its line numbers are the
// Decoder's. A store call that fails ends that section with kStoreFailed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api.h"

namespace vimbro {

// The store's areas: the body's lines as they arrived (line n at n * 51), the repair data's
// lines (likewise), and the rebuilt file (byte n at n).
enum class RepairArea { kReceived, kRepairLines, kFile };

struct RepairReport;

struct RepairStore {
  void* context = nullptr;
  // Writes size bytes at offset of area; false when that failed.
  bool (*write)(void* context, RepairArea area, std::uint64_t offset, const unsigned char* bytes,
                std::size_t size) = nullptr;
  // Reads size bytes at offset of area into bytes: those never written read as zero bytes.
  bool (*read)(void* context, RepairArea area, std::uint64_t offset, unsigned char* bytes,
               std::size_t size) = nullptr;
  // Forgets everything written (a new section starts); may be null.
  bool (*clear)(void* context) = nullptr;
  // Takes each section's report as soon as it is made, while the kFile area holds its file (a
  // later section's start clears it); may be null.
  void (*done)(void* context, const RepairReport& report) = nullptr;
};

enum class RepairOutcome {
  kRebuilt,       // the file is in kFile, its size and check value hold
  kBeyond,        // more lines are damaged than the repair data rebuilds: nothing rebuilt
  kNoRepairData,  // the repair data's envelope lines were both lost or damaged
  kWrongCheck,    // lines were put back and rebuilt, but the bytes fail the check value
  kStoreFailed,   // a store call failed
};

// Lines of the text as it was sent, from first, count of them.
struct LineRun {
  std::size_t first = 0;
  std::size_t count = 0;
};

struct RepairReport {
  RepairOutcome outcome = RepairOutcome::kNoRepairData;
  std::string name;                  // the header name (from the repair data when the header was damaged)
  std::uint64_t size = 0;            // the file's size
  std::size_t first_line = 0;        // the line of the section's prelude in the text read
  std::size_t last_line = 0;         // the line of its repair data's last envelope line
  std::vector<LineRun> rebuilt;      // the body's lines rebuilt, numbered as in the text sent
  std::uint64_t rebuilt_lines = 0;   // their number
  std::uint64_t damaged_lines = 0;   // body lines lost or damaged (those rebuilt, or too many)
  std::uint64_t capacity = 0;        // lines the repair data rebuilds when the damage is spread
  std::uint64_t worst_damage = 0;    // kBeyond: the most lines lost of one stripe,
  std::uint64_t worst_capacity = 0;  // and what its parity can rebuild
  bool header_rebuilt = false;       // the header name came from the repair data
  bool trailer_rebuilt = false;      // the size and check value came from the repair data
  std::array<unsigned char, 16> xxh128{};  // the check value that the repair data carries
};

class VIMBRO_API Repairer {
 public:
  explicit Repairer(RepairStore store);
  ~Repairer();
  Repairer(Repairer&&) noexcept;
  Repairer& operator=(Repairer&&) noexcept;

  // Rebuild only the sections whose lines, prelude to repair data's end, hold one of lines;
  // the others are read and passed over. Without a call, every section is rebuilt.
  void select(std::vector<std::size_t> lines);
  void feed(std::string_view text);
  // The same, from a caller that knows how many whole lines the text read so far holds with text
  // (a Decoder's line() once it has read the same text): the lines outside sections with repair
  // data are then not counted, only looked over for the next marker line.
  void feed(std::string_view text, std::size_t lines);
  // The end of the text: a section still open is rebuilt with what came.
  void finish();
  // A report for every section rebuilt or given up, in the order of the text.
  const std::vector<RepairReport>& reports() const noexcept;

 private:
  class State;
  std::unique_ptr<State> state_;
};

// The report in words, without the name or a line end:
//   "1,048,576 bytes, checked; rebuilt lines 1,201-1,230 and 4,877 from the repair data (31 of
//    412 lines that it can rebuild)"
//   "31 of 412 lines damaged, 5 in one stripe where its repair data rebuilds 4; nothing written"
VIMBRO_API std::string describe(const RepairReport& report);

}  // namespace vimbro
