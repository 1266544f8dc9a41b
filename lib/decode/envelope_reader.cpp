// The envelope stage: preludes waiting for their headers, the pieces of cut envelope lines, and
// the places of the sections.
#include "decode/envelope_reader.h"

#include <algorithm>

namespace vimbro::detail {

namespace {

Fault fault_at(Problem problem, std::size_t line) {
  Fault fault;
  fault.problem = problem;
  fault.line = line;
  return fault;
}

}  // namespace

EnvelopeReader::Read EnvelopeReader::read(std::string_view content, std::string_view frame, bool bom,
                                          std::size_t line, Place place) noexcept {
  Read read;
  read.line = read_envelope(content);
  read.first_line = line;
  read.place = place;
  read.frame = frame;
  read.bom = bom;
  if (read.line.kind != EnvelopeKind::kDamaged) {
    read.kind = Read::Kind::kLine;
    return read;
  }
  // Perhaps the first piece of a line that a channel cut.
  gathering_ = true;
  gather_place_ = place;
  pieces_.start(content);
  gather_order_.start();
  soft_break_ = content.ends_with('=');
  gather_line_ = line;
  std::copy(frame.begin(), frame.end(), gather_frame_.begin());
  gather_frame_length_ = frame.size();
  gather_bom_ = bom;
  read.kind = Read::Kind::kGathering;
  return read;
}

EnvelopeReader::Read EnvelopeReader::gather(std::string_view text, std::string_view inherited) noexcept {
  Read read;
  read.first_line = gather_line_;
  read.place = gather_place_;
  read.bom = gather_bom_;
  // A piece stands behind the frame of the first, unless the frame came with the line's start.
  const std::string_view frame(gather_frame_.data(), gather_frame_length_);
  read.frame = frame;
  std::string_view piece = text;
  if (inherited.empty()) {
    // (After a soft line break, the rest of a line quoted before quoted-printable has no frame.)
    const std::optional<std::string_view> rest = gather_order_.content(text, frame, soft_break_);
    if (!rest) return broken();
    piece = *rest;
  }
  soft_break_ = piece.ends_with('=');
  if (!pieces_.takes(piece)) return broken();
  read.line = pieces_.add(piece);
  if (read.line.kind == EnvelopeKind::kDamaged) return read;
  gathering_ = false;
  read.kind = Read::Kind::kLine;
  return read;
}

EnvelopeReader::Read EnvelopeReader::broken() noexcept {
  gathering_ = false;
  Read read;
  read.kind = Read::Kind::kBroken;
  read.first_line = gather_line_;
  read.place = gather_place_;
  read.frame = std::string_view(gather_frame_.data(), gather_frame_length_);
  read.bom = gather_bom_;
  return read;
}

void EnvelopeReader::settle_orphan(bool begin_follows, FaultList& faults) noexcept {
  if (orphan_line_ != 0 && !begin_follows) faults.add(fault_at(Problem::kPreludeWithoutHeader, orphan_line_));
  orphan_line_ = 0;
}

void EnvelopeReader::take_prelude(const Read& read, FaultList& faults) noexcept {
  settle_orphan(false, faults);
  waiting_ = true;
  prelude_ = read.line;
  prelude_line_ = read.first_line;
  std::copy(read.frame.begin(), read.frame.end(), prelude_frame_.begin());
  prelude_frame_length_ = read.frame.size();
  prelude_bom_ = read.bom;
  if (read.line.sections != 0) {
    const SectionRun::Faults places = run_.prelude(read.line.section, read.line.sections, read.first_line);
    for (std::size_t i = 0; i < places.count; ++i) faults.add(places.faults[i]);
  }
}

std::optional<Announced> EnvelopeReader::line_outside(Shape shape, std::string_view frame,
                                                      FaultList& faults) noexcept {
  // An orphan of the line before is damage, unless this begin line shows that the header was the
  // damaged line, which the begin line's own fault says.
  settle_orphan(shape == Shape::kBegin, faults);
  if (!waiting_) return std::nullopt;
  waiting_ = false;
  const bool same_frame = std::string_view(prelude_frame_.data(), prelude_frame_length_) == frame;
  if (shape == Shape::kHeader && same_frame)
    return Announced{prelude_.check_announced, prelude_.check_known, prelude_bom_, prelude_.part,
                     prelude_.section,         prelude_.sections};
  if (shape != Shape::kBegin) orphan_line_ = prelude_line_;
  return std::nullopt;
}

void EnvelopeReader::section_ended(const Announced& announced, std::uint64_t print,
                                   FaultList& faults) noexcept {
  if (announced.sections == 0) return;
  if (std::optional<Fault> fault = run_.ended(announced.section, announced.sections, print))
    faults.add(*fault);
}

void EnvelopeReader::end_of_input(std::size_t line, FaultList& faults) noexcept {
  settle_orphan(false, faults);
  if (waiting_) {
    waiting_ = false;
    faults.add(fault_at(Problem::kPreludeWithoutHeader, prelude_line_));
  }
  if (std::optional<Fault> fault = run_.end(line)) faults.add(*fault);
}

}  // namespace vimbro::detail
