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

#include "check.h"
#include "envelope.h"
#include "vimbro/fault.h"

namespace vimbro::detail {

// One section's bytes, their size and their check value, against its trailer.
class Verifier {
 public:
  // A section starts under name (as the decoder read it); announced: its prelude said that a
  // trailer with a check follows.
  void start(std::string_view name, bool announced) noexcept;
  void add(const char* bytes, std::size_t size) noexcept;
  bool announced() const noexcept { return announced_; }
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
};

// The places that the preludes give ("section I/N"), in the order of the text: a run of N
// sections is whole when 1 to N come in turn. A gap, or a run that stops before its last (another
// run follows, or the input ends), is a kSectionsMissing fault. A section of the run that came
// before in it is a copy, and a run that starts over after a whole run of as many sections is
// taken for a (partial) quoted copy of that one: neither is counted, as a reply that quotes some
// of a text's sections is not damage.
class SectionRun {
 public:
  // Up to two faults: the end of the run before, and the gap before this section.
  struct Faults {
    std::array<Fault, 2> faults{};
    std::size_t count = 0;
  };
  // A prelude of section of sections at line.
  Faults prelude(std::uint64_t section, std::uint64_t sections, std::size_t line) noexcept;
  // The end of the input, after line: the sections missing at the end of the run.
  std::optional<Fault> end(std::size_t line) noexcept;
  void reset() noexcept { *this = SectionRun{}; }

 private:
  Fault missing(std::uint64_t first, std::uint64_t last, std::size_t line) noexcept;
  // The run being read ends, whole or not (close() first reports the sections it lacks).
  void finish() noexcept;
  std::optional<Fault> close(std::size_t line) noexcept;

  std::uint64_t sections_ = 0;  // of the run being read; 0: none
  std::uint64_t next_ = 0;      // the section it expects next
  bool copy_ = false;           // it started over after a whole run of as many sections
  bool gap_ = false;            // a section of it was missing
  std::uint64_t whole_ = 0;     // the sections of the last whole run, 0 if none
};

}  // namespace vimbro::detail
