// The last stage of the decoder: the decoded bytes of a section held against what its envelope
// says of them, and the places of the sections held against the runs their preludes announce.
//
// Contract: plain values in, faults out; no allocation, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/check.h"
#include "format/envelope.h"
#include "vimbro/fault.h"

namespace vimbro::detail {

// One section's bytes, their size and their check value, against its trailer.
class Verifier {
 public:
  // A section starts under name (as the decoder read it); announced: its prelude said that a
  // trailer with a check follows; known: a check of the kind this version computes.
  void start(std::string_view name, bool announced, bool known) noexcept;
  void add(const char* bytes, std::size_t size) noexcept;
  bool announced() const noexcept { return announced_; }
  // A check this version computes was announced: nothing but its trailer may follow the end
  // marker, so no other line there leaves the section unchecked.
  bool announced_known() const noexcept { return announced_ && known_; }
  // The fault that the trailer (read at line) shows, or nothing when the bytes, their size and
  // the name are the ones it gives. A kNameMismatch has detail 1 when the name that the trailer
  // checks is the header's with its quoted-printable "=XX" undone.
  std::optional<Fault> against(const EnvelopeLine& trailer, std::size_t line) const noexcept;

 private:
  CheckState state_{};
  std::uint64_t size_ = 0;
  std::uint32_t name_check_ = 0;
  // The name's check with its "=XX" undone, for a name up to kMaxQuotedName bytes that holds them.
  static constexpr std::size_t kMaxQuotedName = 1024;
  std::optional<std::uint32_t> quoted_name_check_;
  bool announced_ = false;
  bool known_ = false;
};

// The places that the preludes give ("section I/N"), in the order of the text: a run of N
// sections is whole when 1 to N come in turn. A gap, or a run that stops before its last (another
// run follows, or the input ends), is a kSectionsMissing fault. A run that starts over after a
// whole run of as many sections may be a quoted copy of that one (a reply that quotes some of a
// text's sections, which is not damage): its gaps wait while each of its sections that ends is
// the section at that place of the whole run (the same name check, size and check value). The
// first that is not shows another run, whose places count: the gaps it had are told then.
// Runs of more than kRemembered sections are never taken for copies, as their sections are not
// remembered.
class SectionRun {
 public:
  static constexpr std::size_t kRemembered = 1024;

  // Up to two faults: the end of the run before, and the gap before this section.
  struct Faults {
    std::array<Fault, 2> faults{};
    std::size_t count = 0;
  };
  // A prelude of section of sections at line.
  Faults prelude(std::uint64_t section, std::uint64_t sections, std::size_t line) noexcept;
  // The section at that place passed its trailer, which gave print (see fingerprint()): a
  // fault when it shows that the run it belongs to was no copy and had a gap.
  std::optional<Fault> ended(std::uint64_t section, std::uint64_t sections, std::uint64_t print) noexcept;
  // The end of the input, after line: the sections missing at the end of the run.
  std::optional<Fault> end(std::size_t line) noexcept;
  void reset() noexcept { *this = SectionRun{}; }

  // What ended() compares of a section: its trailer's size, check value and name check.
  static std::uint64_t fingerprint(std::uint64_t size, const std::array<unsigned char, 16>& xxh128,
                                   std::uint32_t name_check) noexcept;

 private:
  Fault missing(std::uint64_t first, std::uint64_t last, std::size_t line) noexcept;
  // The run being read ends, whole or not (close() first reports the sections it lacks).
  void finish() noexcept;
  std::optional<Fault> close(std::size_t line) noexcept;
  // A gap of a run that may be a copy: kept, to be told if it is none.
  void skipped(std::uint64_t first, std::uint64_t last, std::size_t line) noexcept;

  std::uint64_t sections_ = 0;  // of the run being read; 0: none
  std::uint64_t next_ = 0;      // the section it expects next
  bool copy_ = false;           // it started over after a whole run of as many sections
  bool gap_ = false;            // a section of it was missing
  std::uint64_t whole_ = 0;     // the sections of the last whole run, 0 if none
  // The first gap of a run taken for a copy, not told (first 0: none).
  std::uint64_t skipped_first_ = 0;
  std::uint64_t skipped_last_ = 0;
  std::size_t skipped_line_ = 0;
  // The run that the prelude read last ended (it gave its last section): that section's end
  // still belongs to it.
  std::uint64_t finished_sections_ = 0;
  bool finished_copy_ = false;
  bool finished_whole_ = false;
  // The fingerprints of the sections of the run being read, and of the last whole run.
  std::array<std::uint64_t, kRemembered> prints_{};
  std::array<std::uint64_t, kRemembered> whole_prints_{};
};

}  // namespace vimbro::detail
