// The receiver: the decoder's events, a repairer beside it over the same pieces, the joins of
// files in parts and the copies of sections, turned into events that carry their outcome. Every
// rule of receiving is here, each with its reason (receiver.h lists them).
#include "vimbro/receiver.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "receive/digest.h"

namespace vimbro {

namespace {

// Faults that concern no one section: no rebuild of a section answers them.
bool concerns_a_section(const Fault& fault) {
  return fault.problem != Problem::kSectionsMissing && fault.problem != Problem::kNoSection &&
         fault.problem != Problem::kNoBuffer;
}

bool same_place(const PartPlace& a, const PartPlace& b) {
  return a.part == b.part && a.parts == b.parts && a.parity == b.parity && a.offset == b.offset &&
         a.piece_size == b.piece_size && a.file_size == b.file_size && a.file_xxh128 == b.file_xxh128 &&
         a.percent == b.percent;
}

// Whether two places are parts of one file, whatever its name.
bool same_file(const PartPlace& a, const PartPlace& b) {
  return a.parts == b.parts && a.piece_size == b.piece_size && a.file_size == b.file_size &&
         a.file_xxh128 == b.file_xxh128 && a.percent == b.percent;
}

constexpr std::uint32_t kRepairAreas = 3;  // RepairArea's
constexpr std::uint32_t kJoinAreas = 2;    // JoinArea's

}  // namespace

class Receiver::State {
 public:
  State(Store store, ReceiveOptions options) : store_(store), options_(options) { start_input(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    release_file();
    for (Later& later : later_)
      if (later.kind == ReceivedKind::kFile) release(later.areas, later.area_count);
    if (repair_areas_ != kNoAreas) release(repair_areas_, kRepairAreas);
    for (const std::unique_ptr<Join>& join : joins_)
      if (!join->released) release(join->areas, kJoinAreas);
    for (const Piece& piece : held_pieces_) release(piece.area, 1);
    if (open_ == Open::kPiece) release(held_piece_.area, 1);
  }

  bool feed(std::string_view text) {
    // The input read again for its rebuilds: the repairer alone reads it.
    if (rereading_ && !reread_done_) {
      select_held();
      repairer_->feed(text);
      return true;
    }
    if (stopped_ || ending_ != Ending::kNone || !piece_.empty() || decoder_.unread() > 0) return false;
    if (!decoder_.feed(text)) return false;
    began_ = true;
    piece_ = text;
    piece_fed_ = 0;
    return true;
  }
  void rereadable() {
    if (!began_) rereadable_ = true;
  }
  void finish_input() {
    if (rereading_) reread_done_ = true;
    if (ending_ == Ending::kNone) ending_ = Ending::kInput;
    decoder_.finish();
  }
  void finish() {
    if (rereading_) reread_done_ = true;
    // After an input that ended, an input with nothing fed is none: nothing of it is read.
    if (ending_ != Ending::kAll && input_ > 0 && !began_) input_closed_ = true;
    ending_ = Ending::kAll;
    decoder_.finish();
  }

  Received next(char* out, std::size_t capacity) {
    release_file();
    if (stopped_) return made(ReceivedKind::kFinished, decoder_.line());
    if (out == nullptr || capacity == 0) {
      stopped_ = true;
      Received received = made(ReceivedKind::kFault, 0);
      received.fault = Fault{Problem::kNoBuffer, 0, 0};
      return received;
    }
    for (;;) {
      // What waited (faults told late, files rebuilt or joined) goes out between sections, and
      // before a section that the decoder read after it.
      if (open_ == Open::kNone && !later_.empty()) return hand_out_later();
      if (rereading_) {
        if (!reread_done_) return made(ReceivedKind::kNeedInput, 0);
        rereading_ = false;
        close_input();
        continue;
      }
      if (stashed_) {
        const Event start = *stashed_;
        stashed_.reset();
        if (std::optional<Received> received = section_start(start)) return *received;
        continue;
      }
      const Event event =
          input_closed_ ? Event{EventKind::kFinished, 0, decoder_.line(), {}} : decoder_.next(out, capacity);
      switch (event.kind) {
        case EventKind::kNeedInput:
          // The decoder has read the piece: the repairer reads it too, knowing its faults.
          if (!piece_.empty()) {
            feed_repairer(piece_.size());
            piece_ = {};
            continue;
          }
          return made(ReceivedKind::kNeedInput, event.line);
        case EventKind::kFinished:
          if (!input_closed_) {
            // An input that can be read again is, when its repair data may answer its faults.
            if (rereadable_ && !reread_ && !held_.empty()) {
              reread_ = rereading_ = true;
              reread_done_ = false;
              return made(ReceivedKind::kReread, event.line);
            }
            close_input();
            continue;
          }
          if (ending_ == Ending::kAll && !joins_finished_) {
            finish_joins();
            continue;
          }
          if (ending_ == Ending::kInput) {
            const Received done = made(ReceivedKind::kInputDone, event.line);
            ++input_;
            start_input();
            return done;
          }
          return made(ReceivedKind::kFinished, event.line);
        case EventKind::kSectionStart:
          // The repairer reads as far as the decoder did before the section opens, so that a file
          // it rebuilt from the text before comes first, however the text was cut into pieces.
          feed_repairer(consumed());
          if (!later_.empty()) {
            stashed_ = event;
            continue;
          }
          if (std::optional<Received> start = section_start(event)) return *start;
          continue;
        case EventKind::kBytes:
          size_ += event.size;
          if (open_ == Open::kPart) {
            if (join_ != nullptr) join_->joiner->add(out, event.size);
            continue;
          }
          if (open_ == Open::kPiece) {
            if (!held_piece_.failed)
              held_piece_.failed = !store_.write(store_.context, held_piece_.area, held_piece_.size,
                                                 reinterpret_cast<const unsigned char*>(out), event.size);
            held_piece_.size += event.size;
            continue;
          }
          if (digest_) digest_->add(out, event.size);
          return bytes(event);
        case EventKind::kSectionEnd: {
          const std::optional<Received> end = section_end(event);
          feed_repairer(consumed());
          if (end) return *end;
          continue;
        }
        case EventKind::kFault: {
          const std::optional<Received> fault = section_fault(event);
          feed_repairer(consumed());
          if (fault) return *fault;
          continue;
        }
      }
    }
  }

  std::string_view name() const { return file_open_ ? std::string_view(file_.name) : decoder_.name(); }
  Repairs repairs() const { return file_open_ ? Repairs{} : decoder_.repairs(); }
  PartPlace part() const { return file_open_ ? PartPlace{} : decoder_.part(); }
  const ReceivedFile& file() const { return file_; }

  bool read_file(std::uint64_t offset, void* bytes, std::size_t size) const {
    if (!file_open_ || !file_.whole || offset > file_.size || size > file_.size - offset) return false;
    return size == 0 ||
           store_.read(store_.context, file_area_, offset, static_cast<unsigned char*>(bytes), size);
  }

 private:
  static constexpr std::uint32_t kNoAreas = 0xffffffffU;

  enum class Ending { kNone, kInput, kAll };
  enum class Open { kNone, kSection, kPart, kPiece };

  // A fault held for what may still answer it, with the input it came from.
  struct Held {
    Fault fault;
    std::size_t input;
    std::uint64_t part = 0;  // held for a file in parts: the part whose prelude it came after
  };

  // An event made by the receiver, waiting to go out between sections: a fault told late, or a
  // file with the areas that hold it.
  struct Later {
    ReceivedKind kind = ReceivedKind::kFault;
    Held fault{};
    ReceivedFile file;
    std::uint32_t areas = kNoAreas;
    std::uint32_t area_count = 0;
    std::uint32_t file_area = 0;
  };

  struct Taken {
    std::string name;
    std::uint64_t size = 0;
    bool checked = false;
    std::array<unsigned char, 16> xxh128{};
    std::array<std::uint64_t, detail::Digest::kLanes> digest{};
    std::size_t line = 0;
    bool rebuilt = false;  // a file that a rebuild gave
  };

  // A section named as a part without a part's prelude, in an area of its own.
  struct Piece {
    std::string name;
    std::size_t line = 0;
    std::size_t input = 0;
    std::uint32_t area = kNoAreas;
    std::uint64_t size = 0;
    SectionCheck check = SectionCheck::kNotChecked;
    std::array<unsigned char, 16> xxh128{};
    bool failed = false;  // a store call failed
  };

  struct Join {
    std::optional<Joiner> joiner;
    std::uint32_t areas = kNoAreas;
    std::size_t first_line = 0;
    std::size_t first_input = 0;
    std::vector<Held> held;
    std::uint64_t parity_taken = 0;
    std::vector<std::pair<std::uint64_t, bool>> adopted;  // parts taken without their preludes
    bool done = false;
    bool released = false;
  };

  Received made(ReceivedKind kind, std::size_t line) const {
    Received received;
    received.kind = kind;
    received.line = line;
    received.input = input_;
    return received;
  }

  Received bytes(const Event& event) const {
    Received received = made(ReceivedKind::kBytes, event.line);
    received.size = event.size;
    return received;
  }

  std::uint32_t new_areas(std::uint32_t count) {
    const std::uint32_t first = next_area_;
    next_area_ += count;
    return first;
  }
  void release(std::uint32_t first, std::uint32_t count) const {
    if (first == kNoAreas || store_.release == nullptr) return;
    for (std::uint32_t area = first; area < first + count; ++area) store_.release(store_.context, area);
  }

  void release_file() {
    if (!file_open_) return;
    file_open_ = false;
    release(file_areas_, file_area_count_);
  }

  Received hand_out_later() {
    Later later = std::move(later_.front());
    later_.pop_front();
    if (later.kind == ReceivedKind::kFault) {
      Received received = made(ReceivedKind::kFault, later.fault.fault.line);
      received.input = later.fault.input;
      received.fault = later.fault.fault;
      return received;
    }
    file_ = std::move(later.file);
    file_open_ = true;
    file_areas_ = later.areas;
    file_area_count_ = later.area_count;
    file_area_ = later.file_area;
    Received received = made(ReceivedKind::kFile, file_.line);
    received.input = file_.input;
    received.size = static_cast<std::size_t>(file_.size);
    return received;
  }

  void tell_later(const Held& fault) {
    Later later;
    later.kind = ReceivedKind::kFault;
    later.fault = fault;
    later_.push_back(std::move(later));
  }

  // ---- One input ----

  void start_input() {
    decoder_.reset();
    piece_ = {};
    piece_fed_ = 0;
    stashed_.reset();
    input_closed_ = false;
    began_ = false;
    rereadable_ = reread_ = rereading_ = reread_done_ = false;
    rebuilt_in_input_ = false;
    no_section_.reset();
    if (ending_ == Ending::kInput) ending_ = Ending::kNone;
    open_ = Open::kNone;
    taken_.clear();
    delivered_.clear();
    ended_part_ = PartPlace{};
    RepairStore store;
    store.context = this;
    store.write = &State::repair_write;
    store.read = &State::repair_read;
    store.clear = &State::repair_clear;
    store.done = &State::repair_done;
    repairer_ = std::make_unique<Repairer>(store);
  }

  void close_input() {
    input_closed_ = true;
    // The repairer reads what is left: a section still open is rebuilt with what came.
    feed_repairer(piece_.size());
    piece_ = {};
    select_held();
    repairer_->finish();
    if (repair_areas_ != kNoAreas && !repair_kept_) release(repair_areas_, kRepairAreas);
    repair_areas_ = kNoAreas;
    // What no rebuild took is told as found.
    for (const Held& fault : held_) tell_later(fault);
    held_.clear();
    if (no_section_ && !rebuilt_in_input_) tell_later(*no_section_);
    no_section_.reset();
  }

  // ---- Sections ----

  std::optional<Received> section_start(const Event& event) {
    size_ = 0;
    header_line_ = event.line;
    digest_.reset();
    const PartPlace place = decoder_.part();
    if (options_.join && place.part != 0) {
      if (const std::optional<std::string> file = joined_name(decoder_.name(), place)) {
        start_part(*file, place, event.line);
        return std::nullopt;
      }
    }
    // Named as a part, without a part's prelude: it waits, in case it is one whose prelude was
    // lost.
    if (options_.join && place.part == 0 && looks_like_part(decoder_.name())) {
      open_ = Open::kPiece;
      held_piece_ = Piece{std::string(decoder_.name()), event.line, input_, new_areas(1), 0, {}, {}, false};
      return std::nullopt;
    }
    open_ = Open::kSection;
    framed_ = decoder_.repairs().frame_length != 0;
    // A classic section's copy is told by its bytes: they go into a digest as they come.
    if (!decoder_.announced_check()) digest_.emplace(options_.copy_key);
    Received received = made(ReceivedKind::kSectionStart, event.line);
    // (A section after a damaged prelude may have repair data too: its fault waits for it.)
    received.repairable = decoder_.repair_prelude_line() != 0 || decoder_.prelude_damaged();
    received.may_be_copy = std::any_of(taken_.begin(), taken_.end(), [this](const Taken& taken) {
      return (framed_ || taken.rebuilt) && taken.name == decoder_.name();
    });
    return received;
  }

  std::optional<Received> section_end(const Event& event) {
    if (open_ == Open::kPart) return part_end(event);
    if (open_ == Open::kPiece) {
      open_ = Open::kNone;
      held_piece_.check = event.check;
      held_piece_.xxh128 = decoder_.checked_xxh128();
      held_pieces_.push_back(std::move(held_piece_));
      adopt_pieces();
      return std::nullopt;
    }
    open_ = Open::kNone;
    Taken taken{std::string(decoder_.name()), size_, event.check == SectionCheck::kChecked,
                decoder_.checked_xxh128(),    {},    header_line_};
    if (digest_) taken.digest = digest_->value();
    digest_.reset();
    Received received = made(ReceivedKind::kSectionEnd, event.line);
    received.check = event.check;
    received.check_line = event.check_line;
    received.size = static_cast<std::size_t>(size_);
    // A quoted section is a copy of one taken before only when its name and its check value
    // (or, with no check, its bytes) are that section's: anything else is a section of its own.
    // So is a section that a rebuild gave before in this input: its repair data stood apart from
    // it (moved, or copied after another section's prelude), and the file has gone out.
    for (const Taken& before : taken_) {
      if (framed_ || before.rebuilt) {
        const bool same = before.name == taken.name && before.size == taken.size &&
                          before.checked == taken.checked &&
                          (taken.checked ? before.xxh128 == taken.xxh128 : before.digest == taken.digest);
        if (same) {
          received.copy_of = before.line;
          break;
        }
      }
    }
    if (received.copy_of == 0) taken_.push_back(std::move(taken));
    // A section that the decoder took whole is never rebuilt again (its repair data may follow
    // a prelude that no one could read).
    delivered_.push_back(header_line_);
    return received;
  }

  std::optional<Received> section_fault(const Event& event) {
    const Open was = open_;
    open_ = Open::kNone;
    digest_.reset();
    if (was == Open::kPart && join_ != nullptr) join_->joiner->abandon();
    if (was == Open::kPiece) release(held_piece_.area, 1);
    join_ = nullptr;
    const Held fault{event.fault, input_};
    // "No section" waits for the repairer, which may rebuild a section whose header and begin
    // line were both damaged: told at the end of the input only if nothing came of it.
    if (event.fault.problem == Problem::kNoSection) {
      no_section_ = fault;
      return std::nullopt;
    }
    // A fault after a part's prelude, before that part's section ended, may concern a part that
    // the parity of the others rebuilds: it is its file's.
    // (A part's run that lacks a section lacks a piece or a parity of the file: the join tells
    // what that costs; the decoder may tell it at the end of the part's last section.)
    const bool run_of_part = event.fault.problem == Problem::kSectionsMissing;
    if (const PartPlace place = decoder_.part_prelude(); options_.join && place.part != 0 &&
                                                         (run_of_part || !same_place(place, ended_part_)) &&
                                                         (run_of_part || concerns_a_section(event.fault))) {
      hold_for_part(place, fault);
      return held_section(was);
    }
    // A prelude damaged on the way gives up its section, which may have repair data all the
    // same: the repairer reads it as one, and the fault waits for what it finds.
    if (was == Open::kSection && event.fault.problem == Problem::kBadEnvelope &&
        event.fault.line + 1 == header_line_) {
      held_.push_back(fault);
      return held_section(was);
    }
    // A section that announced repair data may yet be rebuilt from it when its repair data ends.
    if (const std::size_t prelude = decoder_.repair_prelude_line();
        prelude != 0 && event.fault.line >= prelude && concerns_a_section(event.fault)) {
      held_.push_back(fault);
      return held_section(was);
    }
    Received received = made(ReceivedKind::kFault, event.line);
    received.fault = event.fault;
    return received;
  }

  std::optional<Received> held_section(Open was) const {
    if (was != Open::kSection) return std::nullopt;
    return made(ReceivedKind::kSectionHeld, header_line_);
  }

  // ---- Repair data ----

  // The bytes of the piece fed last that the decoder has read.
  std::size_t consumed() const { return piece_.size() - std::min(piece_.size(), decoder_.unread()); }

  // The faults held for this input select what the repairer rebuilds. (Without a selection a
  // Repairer rebuilds every section: the empty one is one too.)
  void select_held() {
    std::vector<std::size_t> lines;
    lines.reserve(held_.size());
    for (const Held& fault : held_)
      if (fault.input == input_) lines.push_back(fault.fault.line);
    repairer_->select(std::move(lines));
  }

  // Feeds the repairer the piece up to to, the faults held so far selecting what it rebuilds; for
  // an input that can be read again, nothing (it reads it then, if it must).
  void feed_repairer(std::size_t to) {
    if (rereadable_) {
      piece_fed_ = std::max(piece_fed_, to);
      return;
    }
    if (to <= piece_fed_) return;
    select_held();
    // Once the decoder has read the whole piece it knows how many lines it holds: the repairer
    // need not count the lines outside sections with repair data.
    if (to == piece_.size() && decoder_.unread() == 0)
      repairer_->feed(piece_.substr(piece_fed_, to - piece_fed_), decoder_.line());
    else
      repairer_->feed(piece_.substr(piece_fed_, to - piece_fed_));
    piece_fed_ = to;
  }

  static bool repair_write(void* context, RepairArea area, std::uint64_t offset, const unsigned char* bytes,
                           std::size_t size) {
    auto& self = *static_cast<State*>(context);
    if (self.repair_areas_ == kNoAreas) return false;
    return self.store_.write(self.store_.context, self.repair_areas_ + static_cast<std::uint32_t>(area),
                             offset, bytes, size);
  }
  static bool repair_read(void* context, RepairArea area, std::uint64_t offset, unsigned char* bytes,
                          std::size_t size) {
    auto& self = *static_cast<State*>(context);
    if (self.repair_areas_ == kNoAreas) return false;
    return self.store_.read(self.store_.context, self.repair_areas_ + static_cast<std::uint32_t>(area),
                            offset, bytes, size);
  }
  // A section with repair data starts: areas of its own, so that a file rebuilt before it keeps
  // its own until it has gone out.
  static bool repair_clear(void* context) {
    auto& self = *static_cast<State*>(context);
    if (self.repair_areas_ != kNoAreas && !self.repair_kept_) self.release(self.repair_areas_, kRepairAreas);
    self.repair_areas_ = self.new_areas(kRepairAreas);
    self.repair_kept_ = false;
    return true;
  }
  static void repair_done(void* context, const RepairReport& report) {
    static_cast<State*>(context)->repaired(report);
  }

  void repaired(const RepairReport& report) {
    const auto in_span = [this, &report](const Held& fault) {
      return fault.input == input_ && fault.fault.line >= report.first_line &&
             fault.fault.line <= report.last_line;
    };
    std::vector<Held> faults;
    std::copy_if(held_.begin(), held_.end(), std::back_inserter(faults), in_span);
    held_.erase(std::remove_if(held_.begin(), held_.end(), in_span), held_.end());
    // The section went out whole: a rebuild would give it twice. Its other lines' faults are told.
    // So does a file rebuilt as one that the decoder took whole, or a rebuild gave, before in this
    // input (the same name and check value): repair data that lost its section's lines, or stands
    // apart from them, or a copy of it that came after another section's prelude.
    const bool delivered = std::any_of(delivered_.begin(), delivered_.end(),
                                       [&report](std::size_t line) {
                                         return line >= report.first_line && line <= report.last_line;
                                       }) ||
                           (report.outcome == RepairOutcome::kRebuilt &&
                            std::any_of(taken_.begin(), taken_.end(), [&report](const Taken& taken) {
                              return taken.checked && taken.name == report.name &&
                                     taken.size == report.size && taken.xxh128 == report.xxh128;
                            }));
    // (The repairer reads on: the sections before this one will not be asked about again.)
    delivered_.erase(delivered_.begin(),
                     std::lower_bound(delivered_.begin(), delivered_.end(), report.first_line));
    if (delivered) {
      for (const Held& fault : faults) tell_later(fault);
      return;
    }
    Later later;
    later.kind = ReceivedKind::kFile;
    ReceivedFile& file = later.file;
    file.source = ReceivedFile::Source::kRebuilt;
    file.whole = report.outcome == RepairOutcome::kRebuilt;
    file.store_failed = report.outcome == RepairOutcome::kStoreFailed;
    file.name = report.name;
    file.size = report.size;
    file.line = report.first_line + 1;
    file.input = input_;
    file.repair = report;
    if (file.whole) {
      rebuilt_in_input_ = true;
      taken_.push_back(Taken{report.name, report.size, true, report.xxh128, {}, file.line, true});
      // Its areas stay until the file has gone out.
      later.areas = repair_areas_;
      later.area_count = kRepairAreas;
      later.file_area = repair_areas_ + static_cast<std::uint32_t>(RepairArea::kFile);
      repair_kept_ = true;
    } else {
      for (const Held& fault : faults) tell_later(fault);
    }
    later_.push_back(std::move(later));
  }

  // ---- Parts ----

  void start_part(const std::string& file, const PartPlace& place, std::size_t line) {
    open_ = Open::kPart;
    join_ = nullptr;
    // A part of a file joined already goes to its join, which holds it to the part taken before
    // (a copy, or a conflict): a copy after its file is no file of its own.
    for (const std::unique_ptr<Join>& join : joins_)
      if (join->joiner->belongs(file, place) && (join_ == nullptr || join_->done)) join_ = join.get();
    if (join_ == nullptr) {
      auto join = std::make_unique<Join>();
      join->areas = new_areas(kJoinAreas);
      JoinStore store;
      store.write = &State::join_write;
      store.read = &State::join_read;
      join_context_.emplace_back(std::make_unique<JoinContext>(JoinContext{this, join.get()}));
      store.context = join_context_.back().get();
      join->joiner.emplace(file, place, store);
      join->first_line = line;
      join->first_input = input_;
      // Faults held before its first part came, for a file of the same facts.
      const auto ours = [&place](const std::pair<PartPlace, Held>& held) {
        return same_file(held.first, place);
      };
      for (const auto& held : part_pending_)
        if (ours(held)) join->held.push_back(held.second);
      part_pending_.erase(std::remove_if(part_pending_.begin(), part_pending_.end(), ours),
                          part_pending_.end());
      joins_.push_back(std::move(join));
      join_ = joins_.back().get();
    }
    open_place_ = place;
    join_->joiner->start(place);
    adopt_later_ = true;
  }

  std::optional<Received> part_end(const Event& event) {
    std::optional<Received> received = take_part(event);
    // Once its part has ended, a file whose first part came now may take the pieces that waited
    // for it.
    if (std::exchange(adopt_later_, false)) adopt_pieces();
    return received;
  }

  std::optional<Received> take_part(const Event& event) {
    open_ = Open::kNone;
    Join* const join = std::exchange(join_, nullptr);
    ended_part_ = decoder_.part_prelude();
    Received received = made(ReceivedKind::kPart, header_line_);
    received.check = event.check;
    received.check_line = event.check_line;
    received.size = static_cast<std::size_t>(size_);
    if (join == nullptr) return received;
    // A part counts only when its envelope checked it: the file's check value is no check of
    // where each piece goes.
    if (event.check != SectionCheck::kChecked) {
      join->joiner->abandon();
      return received;
    }
    received.taken = join->joiner->end();
    if (received.taken == PartTaken::kTaken && open_place_.parity) ++join->parity_taken;
    // Joined as soon as every part is there, parity included (which says what more could be lost).
    const PartPlace& file = join->joiner->file();
    if (!join->done && join->joiner->whole() && (file.percent == 0 || join->parity_taken == file.parts))
      complete(*join);
    return received;
  }

  // Whether name ends as a part's header name does: "." and three digits or more, perhaps
  // kParityNameSuffix after them.
  static bool looks_like_part(std::string_view name) {
    if (name.ends_with(kParityNameSuffix)) name.remove_suffix(kParityNameSuffix.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9')
      ++digits;
    return digits >= 3 && digits < name.size() && name[name.size() - 1 - digits] == '.';
  }

  // The pieces waiting that a join takes: a checked section whose header name is that of a part
  // of the join's file, of the size of that part, given to the joiner as that part.
  void adopt_pieces() {
    for (auto piece = held_pieces_.begin(); piece != held_pieces_.end();) {
      if (piece->check == SectionCheck::kChecked && !piece->failed && adopt(*piece)) {
        release(piece->area, 1);
        piece = held_pieces_.erase(piece);
      } else {
        ++piece;
      }
    }
  }

  bool adopt(const Piece& piece) {
    for (const std::unique_ptr<Join>& join : joins_) {
      if (join->done) continue;
      const PartPlace& file = join->joiner->file();
      const PartCode code = part_code(file.parts, file.piece_size, file.percent);
      for (const bool parity : {false, true}) {
        if (parity && code.parity == 0) continue;
        const std::string prefix = join->joiner->name() + ".";
        std::string_view number = piece.name;
        if (!number.starts_with(prefix)) break;
        number.remove_prefix(prefix.size());
        if (parity != number.ends_with(kParityNameSuffix)) continue;
        if (parity) number.remove_suffix(kParityNameSuffix.size());
        std::uint64_t part = 0;
        for (const char digit : number) part = part * 10 + static_cast<std::uint64_t>(digit - '0');
        if (part == 0 || part > file.parts) continue;
        PartPlace place = file;
        place.part = part;
        place.parity = parity;
        place.offset = parity ? (part - 1) * code.parity * kLineBytes : (part - 1) * file.piece_size;
        if (part_header_name(join->joiner->name(), place) != piece.name) continue;
        const std::uint64_t size =
            parity ? code.parity * kLineBytes
                   : std::min(file.piece_size, file.file_size - std::min(file.file_size, place.offset));
        if (size != piece.size) continue;
        // The piece in, as its section's bytes came.
        join->joiner->start(place);
        std::vector<unsigned char> chunk(std::size_t{64} * 1024);
        for (std::uint64_t at = 0; at < piece.size;) {
          const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), piece.size - at));
          if (!store_.read(store_.context, piece.area, at, chunk.data(), count)) {
            join->joiner->abandon();
            return false;
          }
          join->joiner->add(chunk.data(), count);
          at += count;
        }
        const PartTaken taken = join->joiner->end();
        if (taken != PartTaken::kTaken && taken != PartTaken::kCopy) return false;
        if (taken == PartTaken::kTaken && parity) ++join->parity_taken;
        join->adopted.emplace_back(part, parity);
        if (join->joiner->whole() && (file.percent == 0 || join->parity_taken == file.parts)) complete(*join);
        return true;
      }
    }
    return false;
  }

  void hold_for_part(const PartPlace& place, Held fault) {
    fault.part = place.part;
    for (const std::unique_ptr<Join>& join : joins_) {
      if (!same_file(join->joiner->file(), place)) continue;
      if (!join->done) {
        join->held.push_back(fault);
        return;
      }
      // (The decoder tells what a part's run lacked at the end of its last section, after which
      // the file may be whole already.)
      if (answered_by_a_piece(*join, fault)) return;
    }
    part_pending_.emplace_back(place, fault);
  }

  // Whether a fault held for join is a section missing from a part's run that a piece taken
  // without its prelude answers (its run lacked the prelude, not the section).
  static bool answered_by_a_piece(const Join& join, const Held& held) {
    if (held.fault.problem != Problem::kSectionsMissing) return false;
    return std::any_of(
        join.adopted.begin(), join.adopted.end(), [&held](const std::pair<std::uint64_t, bool>& piece) {
          const std::uint64_t section = piece.second ? 2 : 1;  // a part's piece, then its parity
          return piece.first == held.part && held.fault.first_missing <= section &&
                 section <= held.fault.last_missing;
        });
  }

  void complete(Join& join) {
    join.done = true;
    const JoinReport report = join.joiner->finish();
    const bool whole = report.outcome == JoinOutcome::kWhole || report.outcome == JoinOutcome::kRebuilt;
    // The faults of the parts that the parity rebuilt are answered; any other is told, but for a
    // section missing from a part's run when every part is there (its prelude was lost, its piece
    // taken all the same).
    if (report.outcome != JoinOutcome::kRebuilt)
      for (const Held& fault : join.held)
        if (!answered_by_a_piece(join, fault)) tell_later(fault);
    Later later;
    later.kind = ReceivedKind::kFile;
    ReceivedFile& file = later.file;
    file.source = ReceivedFile::Source::kJoined;
    file.whole = whole;
    file.store_failed = report.outcome == JoinOutcome::kStoreFailed;
    file.name = join.joiner->name();
    file.size = join.joiner->file().file_size;
    file.line = join.first_line;
    file.input = join.first_input;
    file.join = report;
    later.areas = join.areas;
    later.area_count = kJoinAreas;
    later.file_area = join.areas + static_cast<std::uint32_t>(JoinArea::kFile);
    join.released = true;  // with the file, once it has gone out
    later_.push_back(std::move(later));
  }

  void finish_joins() {
    joins_finished_ = true;
    adopt_pieces();
    // The sections named as parts that no file took are sections of their own.
    for (Piece& piece : held_pieces_) {
      Later later;
      later.kind = ReceivedKind::kFile;
      later.file.source = ReceivedFile::Source::kSection;
      later.file.whole = !piece.failed;
      later.file.store_failed = piece.failed;
      later.file.name = piece.name;
      later.file.size = piece.size;
      later.file.line = piece.line;
      later.file.input = piece.input;
      later.file.check = piece.check;
      later.areas = later.file_area = piece.area;
      later.area_count = 1;
      later_.push_back(std::move(later));
    }
    held_pieces_.clear();
    for (const std::unique_ptr<Join>& join : joins_)
      if (!join->done) complete(*join);
    // Faults after the prelude of a part whose file never showed a part of its own.
    for (const auto& held : part_pending_) tell_later(held.second);
    part_pending_.clear();
  }

  // A joiner's store: its two areas among the receiver's.
  struct JoinContext {
    State* state;
    Join* join;
  };
  static bool join_write(void* context, JoinArea area, std::uint64_t offset, const unsigned char* bytes,
                         std::size_t size) {
    const auto& c = *static_cast<JoinContext*>(context);
    return c.state->store_.write(c.state->store_.context, c.join->areas + static_cast<std::uint32_t>(area),
                                 offset, bytes, size);
  }
  static bool join_read(void* context, JoinArea area, std::uint64_t offset, unsigned char* bytes,
                        std::size_t size) {
    const auto& c = *static_cast<JoinContext*>(context);
    return c.state->store_.read(c.state->store_.context, c.join->areas + static_cast<std::uint32_t>(area),
                                offset, bytes, size);
  }

  Store store_;
  ReceiveOptions options_;
  Decoder decoder_;
  std::unique_ptr<Repairer> repairer_;
  std::string_view piece_;        // fed to the decoder last
  std::size_t piece_fed_ = 0;     // the bytes of it that the repairer has read
  std::optional<Event> stashed_;  // a section's start that waits for what came before it
  std::size_t input_ = 0;
  Ending ending_ = Ending::kNone;
  bool input_closed_ = false;
  bool began_ = false;  // something was fed to the current input
  // The input can be read again: no repairer beside the decoder; it is read again (rereading_)
  // when its faults may be answered, until the caller ends it once more (reread_done_).
  bool rereadable_ = false;
  bool reread_ = false;
  bool rereading_ = false;
  bool reread_done_ = false;
  bool joins_finished_ = false;
  bool stopped_ = false;
  std::uint32_t next_area_ = 0;

  // The section being handed out.
  Open open_ = Open::kNone;
  std::size_t header_line_ = 0;
  bool framed_ = false;
  std::uint64_t size_ = 0;
  std::optional<detail::Digest> digest_;
  std::vector<Taken> taken_;
  std::vector<std::size_t> delivered_;

  // Repair data: the faults waiting for it, and the areas of the repairer's section.
  std::vector<Held> held_;
  std::optional<Held> no_section_;
  bool rebuilt_in_input_ = false;
  std::uint32_t repair_areas_ = kNoAreas;
  bool repair_kept_ = false;

  // Parts.
  std::vector<std::unique_ptr<Join>> joins_;
  std::vector<std::unique_ptr<JoinContext>> join_context_;
  Join* join_ = nullptr;
  PartPlace open_place_{};
  PartPlace ended_part_{};
  std::vector<std::pair<PartPlace, Held>> part_pending_;
  Piece held_piece_;
  std::vector<Piece> held_pieces_;
  bool adopt_later_ = false;  // a new join began: the pieces waiting are looked at after its part

  // What waits to go out, and the file handed out last.
  std::deque<Later> later_;
  ReceivedFile file_;
  bool file_open_ = false;
  std::uint32_t file_areas_ = kNoAreas;
  std::uint32_t file_area_count_ = 0;
  std::uint32_t file_area_ = 0;
};

Receiver::Receiver(Store store, ReceiveOptions options) : state_(std::make_unique<State>(store, options)) {}
Receiver::~Receiver() = default;
Receiver::Receiver(Receiver&&) noexcept = default;
Receiver& Receiver::operator=(Receiver&&) noexcept = default;

bool Receiver::feed(std::string_view text) noexcept { return state_ && state_->feed(text); }
void Receiver::rereadable() noexcept {
  if (state_) state_->rereadable();
}
void Receiver::finish_input() noexcept {
  if (state_) state_->finish_input();
}
void Receiver::finish() noexcept {
  if (state_) state_->finish();
}
Received Receiver::next(char* out, std::size_t capacity) {
  if (!state_) return Received{ReceivedKind::kFinished};
  return state_->next(out, capacity);
}
std::string_view Receiver::name() const noexcept { return state_ ? state_->name() : std::string_view(); }
Repairs Receiver::repairs() const noexcept { return state_ ? state_->repairs() : Repairs{}; }
PartPlace Receiver::part() const noexcept { return state_ ? state_->part() : PartPlace{}; }
const ReceivedFile& Receiver::file() const noexcept {
  static const ReceivedFile none;
  return state_ ? state_->file() : none;
}
bool Receiver::read_file(std::uint64_t offset, void* bytes, std::size_t size) {
  return state_ && state_->read_file(offset, bytes, size);
}

std::string describe(const ReceivedFile& file) {
  switch (file.source) {
    case ReceivedFile::Source::kRebuilt:
      return describe(file.repair);
    case ReceivedFile::Source::kJoined:
      return describe(file.join);
    case ReceivedFile::Source::kSection:
      break;
  }
  return std::to_string(file.size) + (file.size == 1 ? " byte, " : " bytes, ") +
         (file.check == SectionCheck::kChecked      ? "checked"
          : file.check == SectionCheck::kNotChecked ? "not checked"
                                                    : "check of a kind this version does not know");
}

}  // namespace vimbro
