// Body lines cut at a width, joined back.
#include "channels/cut.h"

#include <algorithm>
#include <cstring>

#include "kernels/kernels.h"

namespace vimbro::detail {

namespace {

CutJoiner::Step fault_step(Problem problem, std::size_t line, std::size_t detail, std::size_t width = 0) {
  CutJoiner::Step step;
  step.kind = CutJoiner::Step::Kind::kFault;
  Fault fault;
  fault.problem = problem;
  fault.line = line;
  fault.detail = detail;
  fault.width = width;
  step.fault = fault;
  return step;
}

CutJoiner::Step kind_step(CutJoiner::Step::Kind kind) {
  CutJoiner::Step step;
  step.kind = kind;
  return step;
}

}  // namespace

void CutJoiner::start(std::size_t header_columns) noexcept {
  // A cut narrower than the header or the begin line would have cut them too.
  narrowest_ = std::max(kBeginLine.size(), header_columns);
  width_ = 0;
  holding_ = shown_ = false;
  joined_length_ = pieces_ = 0;
}

CutJoiner::Step CutJoiner::held_was_damage() const noexcept {
  // Without the cut, the line after the held one showed that the held one was damage.
  if (held_fault_) {
    Step step = kind_step(Step::Kind::kFault);
    step.fault = held_fault_;
    return step;
  }
  return fault_step(Problem::kBadLineLength, held_line_, held_length_);
}

CutJoiner::Step CutJoiner::body(const BodyLine& body_line, std::size_t line, bool first) noexcept {
  if (holding_) {
    // The held line and this one are the first two pieces of a line cut at the held line's
    // length, or the held line was the last body line and this line is damage.
    const std::size_t width = held_length_;
    const std::size_t second = 2 * width <= kLineDigits ? width : kLineDigits - width;
    holding_ = false;
    if (body_line.length != second) return held_was_damage();
    width_ = width;
    if (held_bad_column_ != 0) return fault_step(Problem::kBadCharacter, held_line_, held_bad_column_);
    std::memcpy(joined_.data(), held_.data(), width);
    joined_length_ = width;
    pieces_ = 1;
    last_piece_line_ = held_line_;
    return piece(body_line, line);
  }
  if (width_ != 0) return piece(body_line, line);
  // A first body line shorter than 68 may be the last or the first piece of a cut line.
  if (!first || body_line.length >= kLineDigits || body_line.length < narrowest_) return {};
  const std::string_view text = body_line.digits;
  holding_ = true;
  std::memcpy(held_.data(), text.data(), text.size());
  held_length_ = text.size();
  held_line_ = line;
  const std::size_t column = first_bad_column(text);
  held_bad_column_ = column == 0 ? 0 : physical_column(body_line, column);
  // What it is as the last body line, in case it is that.
  const Decoded decoded = decode_line(text, held_bytes_.data());
  held_fault_.reset();
  held_byte_count_ = decoded.bytes;
  if (decoded.fault) {
    Fault fault = *decoded.fault;
    fault.line = line;
    if (fault.problem == Problem::kBadCharacter) fault.detail = physical_column(body_line, fault.detail);
    held_fault_ = fault;
  }
  return kind_step(Step::Kind::kWait);
}

CutJoiner::Step CutJoiner::piece(const BodyLine& body_line, std::size_t line) noexcept {
  const std::size_t width = width_;
  const std::size_t length = body_line.length;
  // A line cut at width: pieces of width, and the rest of 68 digits.
  const std::size_t whole = (pieces_ + 1) * width <= kLineDigits ? width : kLineDigits - pieces_ * width;
  if (!shown_ && length != whole) return held_was_damage();
  // A shorter piece ends the last body line; an empty one is the last body line of its own.
  if (length > whole || (length == 0 && pieces_ > 0))
    return fault_step(Problem::kBadCutLine, line, length, width);
  if (const std::size_t column = first_bad_column(body_line.digits); column != 0)
    return fault_step(Problem::kBadCharacter, line, physical_column(body_line, column));
  // (An empty line's view may have no data at all.)
  std::copy(body_line.digits.begin(), body_line.digits.end(),
            joined_.begin() + static_cast<std::ptrdiff_t>(joined_length_));
  joined_length_ += length;
  last_piece_line_ = line;
  Step step;
  step.digits = std::string_view(joined_.data(), joined_length_);
  step.line = line;
  if (length == whole) {
    ++pieces_;
    if (joined_length_ < kLineDigits) return kind_step(Step::Kind::kWait);
    step.kind = Step::Kind::kFullLine;
    shown_ = true;
  } else {
    step.kind = Step::Kind::kLastLine;
  }
  joined_length_ = pieces_ = 0;
  return step;
}

CutJoiner::Step CutJoiner::settle() noexcept {
  if (holding_) {
    // The held line was the last body line.
    holding_ = false;
    Step step = kind_step(Step::Kind::kHeldLast);
    step.bytes = std::string_view(held_bytes_.data(), held_byte_count_);
    step.digits = std::string_view(held_.data(), held_length_);
    step.line = held_line_;
    step.length = held_length_;
    step.fault = held_fault_;
    return step;
  }
  if (width_ != 0 && !shown_) return held_was_damage();
  return {};
}

std::optional<CutJoiner::Step> CutJoiner::pending_last() noexcept {
  if (joined_length_ == 0) return std::nullopt;
  Step step = kind_step(Step::Kind::kLastLine);
  step.digits = std::string_view(joined_.data(), joined_length_);
  step.line = last_piece_line_;
  joined_length_ = pieces_ = 0;
  return step;
}

}  // namespace vimbro::detail
