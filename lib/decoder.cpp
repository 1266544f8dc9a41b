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
  void feed(std::string_view text) { lines_.feed(text); }
  void finish() { lines_.finish(); }

  Event next(char* out, std::size_t capacity) {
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

  std::string_view name() const { return sections_.name(); }
  std::size_t line() const { return sections_.line_number(); }
  std::size_t sections() const { return sections_.sections(); }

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
      // A step either starts or abandons a section (no bytes), or carries bytes and perhaps
      // the section's end.
      produced += step.bytes;
      if (step.fault) enqueue({EventKind::kFault, 0, step.fault->line, *step.fault});
      if (step.section_start) enqueue({EventKind::kSectionStart, 0, sections_.line_number(), {}});
      if (step.section_end) enqueue({EventKind::kSectionEnd, 0, sections_.line_number(), {}});
    }
    // Bytes decoded before an event belong to the section the event concerns: they go first.
    if (produced > 0) return {EventKind::kBytes, produced, sections_.line_number(), {}};
    if (queued_ > 0) return dequeue();
    return {finished_ ? EventKind::kFinished : EventKind::kNeedInput, 0, sections_.line_number(), {}};
  }

  void enqueue(const Event& event) { queue_[queued_++] = event; }
  Event dequeue() {
    Event event = queue_[0];
    for (std::size_t i = 1; i < queued_; ++i) queue_[i - 1] = queue_[i];
    --queued_;
    return event;
  }

  detail::LineReader lines_;
  detail::SectionDecoder sections_;
  std::array<Event, 3> queue_{};  // the events of one step: fault, start or end
  std::size_t queued_ = 0;
  bool finished_ = false;
  std::array<char, kLineBytes> staging_{};  // a line's bytes for a buffer smaller than that
  std::size_t staged_ = 0;                  // bytes of it still to hand out
  std::size_t staged_from_ = 0;
  std::size_t staged_line_ = 0;
};

Decoder::Decoder() : state_(std::make_unique<State>()) {}
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::feed(std::string_view text) { state_->feed(text); }
void Decoder::finish() { state_->finish(); }
Event Decoder::next(char* out, std::size_t capacity) { return state_->next(out, capacity); }
std::string_view Decoder::name() const { return state_->name(); }
std::size_t Decoder::line() const { return state_->line(); }
std::size_t Decoder::sections() const { return state_->sections(); }

DecodedText decode(std::string_view text) {
  DecodedText result;
  Decoder decoder;
  std::string bytes;
  std::size_t header_line = 0;
  char out[64 * kLineBytes];
  decoder.feed(text);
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
        result.sections.push_back({std::string(decoder.name()), bytes, header_line});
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
