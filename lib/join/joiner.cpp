// The join of one file's parts: where each part's bytes go, which parts were taken, and the
// file made whole at the end.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "format/check.h"
#include "join/part_rebuild.h"
#include "vimbro/join.h"

namespace vimbro {

namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;

}  // namespace

class Joiner::State {
 public:
  State(std::string_view name, const PartPlace& place, JoinStore store)
      : name_(name),
        file_(place),
        store_(store),
        code_(part_code(place.parts, place.piece_size, place.percent)),
        pieces_(static_cast<std::size_t>(place.parts)),
        parity_(code_.parity > 0 ? static_cast<std::size_t>(place.parts) : 0),
        chunk_(kChunk) {
    file_.part = 0;
    file_.parity = false;
    file_.offset = 0;
    detail::check_reset(ordered_);
  }

  bool belongs(std::string_view name, const PartPlace& place) const noexcept {
    return is_part_place(place) && name == name_ && place.parts == file_.parts &&
           place.piece_size == file_.piece_size && place.file_size == file_.file_size &&
           place.file_xxh128 == file_.file_xxh128 && place.percent == file_.percent;
  }

  void start(const PartPlace& place) noexcept {
    if (open_) abandon();
    if (!belongs(name_, place)) return;
    open_ = true;
    place_ = place;
    given_ = 0;
    overflow_ = false;
    detail::check_reset(check_);
    // A part taken keeps its bytes: a copy is only compared.
    writing_ = !taken(place);
    // The piece after those checked in order continues their check value, so that parts that
    // come in order need not be read again at the end.
    in_order_ = writing_ && !place.parity && place.part == ordered_parts_ + 1;
    if (in_order_) section_ordered_ = ordered_;
  }

  void add(const void* bytes, std::size_t size) noexcept {
    if (!open_ || size == 0) return;
    detail::check_add(check_, bytes, size);
    if (writing_) {
      const std::uint64_t expected = expected_size(place_);
      const std::uint64_t room = expected - std::min(expected, given_);
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
      overflow_ = overflow_ || count < size;
      if (in_order_) detail::check_add(section_ordered_, bytes, count);
      if (count > 0 &&
          !store_.write(store_.context, place_.parity ? JoinArea::kParity : JoinArea::kFile,
                        place_.offset + given_, static_cast<const unsigned char*>(bytes), count)) {
        store_failed_ = true;
        writing_ = false;
      }
    }
    given_ += size;
  }

  PartTaken end() noexcept {
    if (!open_) return PartTaken::kMisfit;
    open_ = false;
    if (given_ != expected_size(place_)) return PartTaken::kMisfit;
    const std::array<unsigned char, 16> check = detail::check_digest(check_);
    // A copy of a part taken is held to that part's check value.
    if (taken(place_)) return checks_.at(key(place_)) == check ? PartTaken::kCopy : PartTaken::kConflict;
    if (store_failed_) return PartTaken::kStoreFailed;
    if (overflow_ || !writing_) return PartTaken::kMisfit;
    try {
      checks_.emplace(key(place_), check);
    } catch (const std::bad_alloc&) {
      return PartTaken::kStoreFailed;
    }
    (place_.parity ? parity_ : pieces_)[static_cast<std::size_t>(place_.part - 1)] = true;
    if (!place_.parity) ++pieces_taken_;
    if (in_order_) {
      ordered_ = section_ordered_;
      ++ordered_parts_;
    }
    return PartTaken::kTaken;
  }

  void abandon() noexcept { open_ = false; }

  bool whole() const noexcept { return pieces_taken_ == file_.parts; }

  std::vector<std::uint64_t> missing() const {
    std::vector<std::uint64_t> list;
    for (std::size_t i = 0; i < pieces_.size(); ++i)
      if (!pieces_[i]) list.push_back(i + 1);
    return list;
  }

  JoinReport finish() {
    if (open_) abandon();
    JoinReport report;
    report.name = name_;
    report.size = file_.file_size;
    report.parts = file_.parts;
    report.percent = file_.percent;
    report.missing = missing();
    const auto outcome = [&report](JoinOutcome outcome) {
      report.outcome = outcome;
      return report;
    };
    if (store_failed_) return outcome(JoinOutcome::kStoreFailed);
    const detail::PartLoss loss = lost();
    if (!report.missing.empty()) {
      if (code_.parity == 0) return outcome(JoinOutcome::kMissing);
      switch (detail::rebuild_lost(loss, store_)) {
        case detail::PartRebuild::kDone:
          break;
        case detail::PartRebuild::kBeyond:
          return outcome(JoinOutcome::kBeyond);
        case detail::PartRebuild::kStoreFailed:
          return outcome(JoinOutcome::kStoreFailed);
      }
    }
    // Nothing counts until the bytes pass the file's check value: the pieces after those that
    // came in order (and every one rebuilt) are read for it.
    detail::CheckState& state = ordered_;
    for (std::uint64_t at = std::min(file_.file_size, ordered_parts_ * file_.piece_size);
         at < file_.file_size;) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size(), file_.file_size - at));
      if (!store_.read(store_.context, JoinArea::kFile, at, chunk_.data(), count))
        return outcome(JoinOutcome::kStoreFailed);
      detail::check_add(state, chunk_.data(), count);
      at += count;
    }
    if (detail::check_digest(state) != file_.file_xxh128) return outcome(JoinOutcome::kWrongCheck);
    if (code_.parity > 0) report.spare = detail::spare_parts(loss);
    return outcome(report.missing.empty() ? JoinOutcome::kWhole : JoinOutcome::kRebuilt);
  }

  const std::string& name() const noexcept { return name_; }
  const PartPlace& file() const noexcept { return file_; }

 private:
  // A part's piece or parity lines, as a key of checks_.
  static std::uint64_t key(const PartPlace& place) noexcept {
    return place.part * 2 + (place.parity ? 1 : 0);
  }
  bool taken(const PartPlace& place) const {
    return (place.parity ? parity_ : pieces_)[static_cast<std::size_t>(place.part - 1)];
  }
  std::uint64_t expected_size(const PartPlace& place) const noexcept {
    if (place.parity) return code_.parity * kLineBytes;
    const std::uint64_t from = (place.part - 1) * file_.piece_size;
    return from >= file_.file_size ? 0 : std::min(file_.piece_size, file_.file_size - from);
  }

  detail::PartLoss lost() const {
    detail::PartLoss loss{code_, file_.file_size, {}, {}};
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      loss.piece_lost.push_back(!pieces_[i]);
      loss.parity_lost.push_back(parity_.empty() || !parity_[i]);
    }
    return loss;
  }

  // First, as they are aligned to 64 bytes: the section's check value; the check value of the
  // pieces 1 to ordered_parts_, which came in order, and of the section's bytes after them when
  // it is the next one (in_order_).
  detail::CheckState check_{};
  detail::CheckState ordered_{};
  detail::CheckState section_ordered_{};
  std::string name_;
  PartPlace file_;
  JoinStore store_;
  PartCode code_;
  // Which parts' pieces and parity lines were taken: a bit a part, so that a prelude that names
  // many parts costs little.
  std::vector<bool> pieces_;
  std::vector<bool> parity_;
  std::uint64_t pieces_taken_ = 0;
  // The check values of the parts taken, which their copies are held to: only those that came.
  std::unordered_map<std::uint64_t, std::array<unsigned char, 16>> checks_;
  std::vector<unsigned char> chunk_;  // for reading the store back
  std::uint64_t ordered_parts_ = 0;
  bool store_failed_ = false;
  // The section being read: its place, its bytes so far, whether they go into the store, whether
  // more came than its part holds.
  bool open_ = false;
  bool writing_ = false;
  bool overflow_ = false;
  bool in_order_ = false;
  PartPlace place_{};
  std::uint64_t given_ = 0;
};

Joiner::Joiner(std::string_view name, const PartPlace& place, JoinStore store)
    : state_(std::make_unique<State>(name, place, store)) {}
Joiner::Joiner(Joiner&& other) noexcept = default;
Joiner& Joiner::operator=(Joiner&& other) noexcept = default;
Joiner::~Joiner() = default;

bool Joiner::belongs(std::string_view name, const PartPlace& place) const noexcept {
  return state_ && state_->belongs(name, place);
}
void Joiner::start(const PartPlace& place) noexcept {
  if (state_) state_->start(place);
}
void Joiner::add(const void* bytes, std::size_t size) noexcept {
  if (state_) state_->add(bytes, size);
}
PartTaken Joiner::end() noexcept { return state_ ? state_->end() : PartTaken::kMisfit; }
void Joiner::abandon() noexcept {
  if (state_) state_->abandon();
}
bool Joiner::whole() const noexcept { return state_ && state_->whole(); }
std::vector<std::uint64_t> Joiner::missing() const {
  return state_ ? state_->missing() : std::vector<std::uint64_t>{};
}
JoinReport Joiner::finish() { return state_ ? state_->finish() : JoinReport{}; }
const std::string& Joiner::name() const noexcept { return state_->name(); }
const PartPlace& Joiner::file() const noexcept { return state_->file(); }

}  // namespace vimbro
