// The envelope stage of the decoder: the lines outside a section that are the envelope's, read
// into the facts of the sections they announce and close.
//
// The section reader hands it every line that begins as an envelope line (outside a section, and
// on the line after an end marker, where the trailer stands), and tells it what each other line
// outside a section is. It answers with what it read, and keeps what must wait:
//   - a prelude waits for the header on the next line, behind the same frame, which takes it;
//     one that no header follows is an orphan, a fault at the next line unless that line is a
//     begin line (the header between them was damaged, and the begin line's fault says so);
//   - an envelope line whose own check fails may be the first piece of a line that a channel cut:
//     the pieces after it are gathered until the joining holds, or a line that is no piece shows
//     that they were damage (kBroken: the section reader decides what that damage costs);
//   - the places of the preludes are held against their runs (SectionRun).
// The faults it finds go into a FaultList, which the section reader hands out in order.
//
// Contract: plain values; no allocation, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "channels/soft_break_frame.h"
#include "decode/verifier.h"
#include "format/envelope.h"
#include "vimbro/fault.h"
#include "vimbro/repairs.h"

namespace vimbro::detail {

// The faults of one line: a few at the most.
struct FaultList {
  std::array<Fault, 4> faults{};
  std::size_t count = 0;
  void add(const Fault& fault) noexcept {
    if (count < faults.size()) faults[count++] = fault;
  }
};

// A prelude that a header took: what it announced.
struct Announced {
  bool check = false;        // a trailer with a check follows the end marker
  bool check_known = false;  // and its check is of the kind this version computes
  bool bom = false;          // a byte-order mark stood before the prelude
  PartPlace part{};          // the section as a part of a file
  // Its place among the sections of a run ("section I/N"); 0 and 0 when the prelude gave none.
  std::uint64_t section = 0;
  std::uint64_t sections = 0;
};

class EnvelopeReader {
 public:
  // Where the line read stands: outside a section, or on the line after an end marker.
  enum class Place { kOutside, kTrailer };
  // What a line outside a section is, as the section reader sees it.
  enum class Shape { kHeader, kBegin, kOther };

  struct Read {
    enum class Kind {
      kGathering,  // the line is a piece of an envelope line: nothing yet
      kLine,       // line: an envelope line, whole or joined (kPrelude, kTrailer or kUnknown)
      kBroken,     // the pieces gathered were no envelope line; the line read is still to be read
    };
    Kind kind = Kind::kGathering;
    EnvelopeLine line;
    std::size_t first_line = 0;  // of the envelope line, or of its first piece
    Place place = Place::kOutside;
    std::string_view frame;  // the frame before it (its first piece's), valid until the next call
    bool bom = false;        // a byte-order mark stood before it
  };

  void reset() noexcept { *this = EnvelopeReader{}; }

  // A line that begins as envelope lines do (is_envelope_candidate()), after its frame, at line:
  // read whole, or the first of its pieces.
  Read read(std::string_view content, std::string_view frame, bool bom, std::size_t line,
            Place place) noexcept;
  // Whether pieces are being gathered; then every line goes to gather() first.
  bool gathering() const noexcept { return gathering_; }
  // Whether a prelude read last waits for its header on the next line read.
  bool prelude_waits() const noexcept { return waiting_; }
  // The next line as it stands (behind the frame inherited from the part of its line before it):
  // a piece (kGathering), the envelope line joined (kLine), or no piece (kBroken).
  Read gather(std::string_view text, std::string_view inherited) noexcept;
  // The input ended while pieces were gathered: they were damage.
  Read broken() noexcept;

  // A prelude read (kLine, kPrelude) at its place: it waits for its header. The places of the
  // run, and a prelude before it that no header followed, may be faults.
  void take_prelude(const Read& read, FaultList& faults) noexcept;
  // A line outside a section that is not taken by read() (a header, a begin line, any other
  // line), behind frame. For a header: what the prelude on the line before it announced, if one
  // stood there behind the same frame.
  std::optional<Announced> line_outside(Shape shape, std::string_view frame, FaultList& faults) noexcept;
  // The section that announced took passed its trailer, which gave print
  // (SectionRun::fingerprint()): a section of a run that was taken for a copy may show that it
  // is none.
  void section_ended(const Announced& announced, std::uint64_t print, FaultList& faults) noexcept;
  // The end of the input, after line.
  void end_of_input(std::size_t line, FaultList& faults) noexcept;

 private:
  void settle_orphan(bool begin_follows, FaultList& faults) noexcept;

  // The prelude read last, while it waits for its header.
  bool waiting_ = false;
  EnvelopeLine prelude_;
  std::size_t prelude_line_ = 0;
  std::array<char, kMaxFrame> prelude_frame_{};
  std::size_t prelude_frame_length_ = 0;
  bool prelude_bom_ = false;
  std::size_t orphan_line_ = 0;  // a prelude that no header followed, not yet reported
  // An envelope line in pieces.
  bool gathering_ = false;
  Place gather_place_ = Place::kOutside;
  EnvelopePieces pieces_;
  std::size_t gather_line_ = 0;
  std::array<char, kMaxFrame> gather_frame_{};
  std::size_t gather_frame_length_ = 0;
  bool gather_bom_ = false;
  // The frame order of the pieces (soft_break_frame.h), and whether the last piece ended in a soft
  // line break.
  FrameOrder gather_order_;
  bool soft_break_ = false;
  SectionRun run_;
};

}  // namespace vimbro::detail
