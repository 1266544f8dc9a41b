// The streaming decoder: lines from the line reader go through the section checks; the decoded
// bytes of many lines gather in the caller's buffer until an event or a full buffer ends the run.
#include "vimbro/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "lines.h"
#include "section.h"

namespace vimbro {

class Decoder::State {
 public:
  State() { name_.reserve(kMaxLine); }

  bool feed(std::string_view text) {
    if (unread() > 0 || lines_.finished() || stopped_) return false;
    lines_.feed(text);
    return true;
  }
  std::size_t unread() const { return lines_.rest().size(); }
  void finish() { lines_.finish(); }

  Event next(char* out, std::size_t capacity) {
    if (stopped_) return {EventKind::kFinished, 0, sections_.line_number(), {}};
    if (out == nullptr || capacity == 0) {
      // A loop that passes no room would get nothing for ever: the decoder says so and stops.
      stopped_ = true;
      return {EventKind::kFault, 0, 0, Fault{Problem::kNoBuffer, 0, 0}};
    }
    // A buffer smaller than a line's bytes gets them piece by piece through the staging buffer.
    if (staged_ > 0) return hand_out_staged(out, capacity);
    if (capacity < kLineBytes) {
      const Event event = fill(staging_.data(), staging_.size());
      if (event.kind != EventKind::kBytes) return event;
      staged_ = event.size;
      staged_from_ = 0;
      staged_line_ = event.line;
      return hand_out_staged(out, capacity);
    }
    return fill(out, capacity);
  }

  std::string_view name() const { return name_; }
  // The section handed out last is the one being read, unless the step that ended it also began
  // the next, whose start is still queued.
  const Repairs& repairs() const {
    return sections_.sections() == handed_sections_ ? sections_.repairs() : sections_.ended_repairs();
  }
  std::size_t line() const { return sections_.line_number(); }
  std::size_t sections() const { return sections_.sections(); }

  void reset() {
    lines_.reset();
    sections_.reset();
    queued_ = staged_ = staged_from_ = staged_line_ = handed_sections_ = 0;
    finished_ = stopped_ = false;
    name_.clear();
  }

 private:
  Event hand_out_staged(char* out, std::size_t capacity) {
    const std::size_t size = std::min(capacity, staged_);
    std::memcpy(out, staging_.data() + staged_from_, size);
    staged_from_ += size;
    staged_ -= size;
    return {EventKind::kBytes, size, staged_line_, {}};
  }

  Event fill(char* out, std::size_t capacity) {
    if (queued_ > 0) return dequeue();
    std::size_t produced = 0;
    while (capacity - produced >= kLineBytes && queued_ == 0) {
      // Runs of full lines in the body, the bulk of a text, go straight to the kernel.
      if (!lines_.inside_line()) {
        const auto run =
            sections_.full_lines(lines_.rest(), out + produced, (capacity - produced) / kLineBytes);
        if (run.lines > 0) {
          lines_.skip(run.text_bytes);
          produced += run.lines * kLineBytes;
          continue;
        }
      }
      detail::Line line;
      detail::Step step;
      if (lines_.next(line)) {
        step = sections_.line(line.text, line.cut, out + produced);
      } else if (lines_.finished() && !finished_) {
        finished_ = true;
        step = sections_.finish();
      } else {
        break;
      }
      produced += step.bytes;
      for (std::size_t i = 0; i < step.mark_count; ++i) queue_[queued_++] = step.marks[i];
    }
    // Bytes decoded before an event belong to the section the event concerns: they go first.
    if (produced > 0) return {EventKind::kBytes, produced, sections_.line_number(), {}};
    if (queued_ > 0) return dequeue();
    return {finished_ ? EventKind::kFinished : EventKind::kNeedInput, 0, sections_.line_number(), {}};
  }

  Event dequeue() {
    const Event event = queue_[0];
    for (std::size_t i = 1; i < queued_; ++i) queue_[i - 1] = queue_[i];
    --queued_;
    // The name a caller sees changes only when the start of the next section is handed out: the
    // reader may have read its header together with the end of the section before.
    if (event.kind == EventKind::kSectionStart) {
      name_.assign(sections_.name());
      ++handed_sections_;
    }
    return event;
  }

  detail::LineReader lines_;
  detail::SectionDecoder sections_;
  std::string name_;              // the name of the section of the events handed out
  std::array<Event, 3> queue_{};  // the marks of one step, in order
  std::size_t queued_ = 0;
  bool finished_ = false;                   // the end of the input was read
  bool stopped_ = false;                    // kNoBuffer was handed out
  std::array<char, kLineBytes> staging_{};  // a line's bytes for a buffer smaller than that
  std::size_t staged_ = 0;                  // bytes of it still to hand out
  std::size_t staged_from_ = 0;
  std::size_t staged_line_ = 0;
  std::size_t handed_sections_ = 0;  // kSectionStart events handed out
};

Decoder::Decoder() : state_(std::make_unique<State>()) {}
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

bool Decoder::feed(std::string_view text) noexcept { return state_ && state_->feed(text); }
std::size_t Decoder::unread() const noexcept { return state_ ? state_->unread() : 0; }
void Decoder::finish() noexcept {
  if (state_) state_->finish();
}
Event Decoder::next(char* out, std::size_t capacity) noexcept {
  if (!state_) return {EventKind::kFinished, 0, 0, {}};
  return state_->next(out, capacity);
}
std::string_view Decoder::name() const noexcept { return state_ ? state_->name() : std::string_view(); }
Repairs Decoder::repairs() const noexcept { return state_ ? state_->repairs() : Repairs{}; }
std::size_t Decoder::line() const noexcept { return state_ ? state_->line() : 0; }
std::size_t Decoder::sections() const noexcept { return state_ ? state_->sections() : 0; }
void Decoder::reset() {
  if (state_)
    state_->reset();
  else
    state_ = std::make_unique<State>();
}

DecodedText decode(std::string_view text) {
  DecodedText result;
  Decoder decoder;
  std::string bytes;
  std::size_t header_line = 0;
  char out[64 * kLineBytes];
  (void)decoder.feed(text);  // a new decoder takes its first piece
  decoder.finish();
  for (;;) {
    const Event event = decoder.next(out, sizeof out);
    switch (event.kind) {
      case EventKind::kSectionStart:
        bytes.clear();
        header_line = event.line;
        break;
      case EventKind::kBytes:
        bytes.append(out, event.size);
        break;
      case EventKind::kSectionEnd:
        result.sections.push_back({std::string(decoder.name()), bytes, header_line, decoder.repairs()});
        break;
      case EventKind::kFault:
        result.faults.push_back(event.fault);
        break;
      case EventKind::kNeedInput:
      case EventKind::kFinished:
        return result;
    }
  }
}

}  // namespace vimbro
