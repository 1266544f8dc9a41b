// The streaming decoder: the public calls over its stages, the input's encoding (which hands the
// section reader UTF-8, each piece of one text, and finds a text in another encoding that it
// cannot read) and the section reader, which makes the events; here the misuse is refused
// (a piece fed over an unread one, feeding after finish(), no buffer), and a decoder that was
// moved from is empty.
#include "vimbro/decoder.h"

#include <memory>
#include <string>
#include <string_view>

#include "channels/text_encoding.h"
#include "decode/section.h"

namespace vimbro {

class Decoder::State {
 public:
  bool feed(std::string_view text) {
    if (unread() > 0 || text_.finish_called() || stopped_) return false;
    text_.feed(text);
    return true;
  }
  // The caller's bytes: in UTF-8 the section reader reads the caller's piece itself; in another
  // encoding it reads the UTF-8 made of the bytes that the encoding stage took.
  std::size_t unread() const {
    return text_.unread() + (text_.handed_on_in_place() ? sections_.unread() : 0);
  }
  void finish() { text_.finish(); }

  Event next(char* out, std::size_t capacity) {
    if (stopped_) return {EventKind::kFinished, 0, sections_.line_number(), {}};
    if (out == nullptr || capacity == 0) {
      // A loop that passes no room would get nothing for ever: the decoder says so and stops.
      stopped_ = true;
      return {EventKind::kFault, 0, 0, Fault{Problem::kNoBuffer, 0, 0}};
    }
    for (;;) {
      const Event event = sections_.next(out, capacity);
      if (event.kind != EventKind::kNeedInput) return event;
      // The section reader read all it was given, up to a text in another encoding that the
      // encoding stage cannot read, if it found one: its line is the one being read.
      if (const std::size_t bits = text_.other_text(); bits != 0) {
        sections_.other_text(bits);
        continue;
      }
      // The next piece of the text, if there is one, with the encoding it was read in.
      if (const std::string_view piece = text_.next(); !piece.empty()) {
        sections_.set_encoding(text_.piece_encoding(), text_.piece_mark());
        sections_.feed(piece);
      } else if (text_.other_text_waiting()) {
        continue;
      } else if (text_.done() && !sections_.finish_called()) {
        sections_.finish();
      } else {
        return event;
      }
    }
  }

  std::string_view name() const { return sections_.name(); }
  // Each section's repairs say the encoding its header line was read in.
  Repairs repairs() const { return sections_.repairs(); }
  std::size_t line() const { return sections_.line_number(); }
  std::size_t sections() const { return sections_.sections(); }
  std::size_t repair_prelude_line() const { return sections_.repair_prelude_line(); }
  const PartPlace& part() const { return sections_.part(); }
  const PartPlace& part_prelude() const { return sections_.part_prelude(); }
  bool announced_check() const { return sections_.announced_check(); }
  bool prelude_damaged() const { return sections_.prelude_damaged(); }
  const std::array<unsigned char, 16>& checked_xxh128() const { return sections_.checked_xxh128(); }

  void reset() {
    text_.reset();
    sections_.reset();
    stopped_ = false;
  }

 private:
  detail::SectionDecoder sections_;
  detail::TextEncodingReader text_;  // in front of sections_: the text as UTF-8
  bool stopped_ = false;             // kNoBuffer was handed out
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
PartPlace Decoder::part() const noexcept { return state_ ? state_->part() : PartPlace{}; }

PartPlace Decoder::part_prelude() const noexcept { return state_ ? state_->part_prelude() : PartPlace{}; }

bool Decoder::announced_check() const noexcept { return state_ && state_->announced_check(); }
bool Decoder::prelude_damaged() const noexcept { return state_ && state_->prelude_damaged(); }
std::array<unsigned char, 16> Decoder::checked_xxh128() const noexcept {
  return state_ ? state_->checked_xxh128() : std::array<unsigned char, 16>{};
}

std::size_t Decoder::repair_prelude_line() const noexcept {
  return state_ ? state_->repair_prelude_line() : 0;
}
void Decoder::reset() {
  if (state_)
    state_->reset();
  else
    state_ = std::make_unique<State>();
}

}  // namespace vimbro
