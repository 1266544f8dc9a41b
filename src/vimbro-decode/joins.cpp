// The joins of a run: a Joiner a file, its store in two scratch files of the system's temporary
// folder (the file's bytes, its parts' parity lines), and the joined file copied out of it.
#include "joins.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "destination.h"
#include "messages.h"
#include "output.h"
#include "platform/scratch.h"
#include "platform/signals.h"
#include "run.h"
#include "shown_names.h"
#include "vimbro/join.h"

namespace decode_tool {

namespace {

// Whether two places are parts of one file, whatever its name.
bool same_file(const vimbro::PartPlace& a, const vimbro::PartPlace& b) {
  // The parity flag is left out of the comparison, so a parity section and a piece agree as long
  // as the facts of their file do.
  return a.parts == b.parts && a.piece_size == b.piece_size && a.file_size == b.file_size &&
         a.file_xxh128 == b.file_xxh128 && a.percent == b.percent;
}

const char* bytes_word(std::uint64_t count) { return count == 1 ? "byte" : "bytes"; }

}  // namespace

// One file being joined. store() hands out the address of the Join itself, so a Join must stay
// where it is while its joiner lives: joins_ holds it by unique_ptr, and a growing vector moves
// only the pointers.
struct Joins::Join {
  // Indexed by the value of a JoinArea. deliver() reads the finished file from files[0], so the
  // area of the file's bytes must keep the value 0.
  std::array<platform::ScratchFile, 2> files;
  int error = 0;  // the scratch files' first
  // Optional because the joiner needs store(), which needs the address of a Join that already
  // exists; start() emplaces it right after creating the scratch files.
  std::optional<vimbro::Joiner> joiner;
  std::size_t ordinal = 0;  // among the run's sections, for -o
  std::string first_where;  // the header of its first part
  std::vector<std::string> held;
  std::uint64_t parity_taken = 0;  // parity sections taken
  // Set by complete() whatever the outcome. The Join stays in joins_ afterwards, so parts that
  // come late still find their file.
  bool done = false;

  // The callbacks capture nothing and reach this Join through context.
  vimbro::JoinStore store() {
    vimbro::JoinStore store;
    store.context = this;
    store.write = [](void* context, vimbro::JoinArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      auto& self = *static_cast<Join*>(context);
      const int error = self.files[static_cast<std::size_t>(area)].write_at(offset, bytes, size);
      // The joiner learns only that the call failed. The first errno is kept here so that
      // complete() can name the cause, and later failures do not hide it.
      if (error != 0 && self.error == 0) self.error = error;
      return error == 0;
    };
    store.read = [](void* context, vimbro::JoinArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      auto& self = *static_cast<Join*>(context);
      const int error = self.files[static_cast<std::size_t>(area)].read_at(offset, bytes, size);
      if (error != 0 && self.error == 0) self.error = error;
      return error == 0;
    };
    return store;
  }
};

Joins::Joins(const Options& options, WrittenFiles& written, std::size_t& sections_started)
    : options_(options), written_(written), sections_started_(sections_started) {}

Joins::~Joins() = default;

// Says a fault and raises the status to at least kSectionFailed; a message that must not change
// the exit status goes through say() instead.
void Joins::report(const std::string& message) {
  say(message);
  status_ = std::max(status_, kSectionFailed);
}

// Finds or creates the Join of the part and makes it the open one, which add(), end() and
// abandon() then act on. When it returns false no part is open, so those calls do nothing for that
// section.
bool Joins::start(std::string_view header_name, const vimbro::PartPlace& place, const std::string& where) {
  abandon();
  const std::optional<std::string> name = vimbro::joined_name(header_name, place);
  if (!name) return false;
  for (const std::unique_ptr<Join>& join : joins_)
    if (join->joiner->belongs(*name, place)) open_ = join.get();
  if (open_ == nullptr) {
    auto join = std::make_unique<Join>();
    for (platform::ScratchFile& file : join->files)
      if (join->error == 0) join->error = file.create();
    join->joiner.emplace(*name, place, join->store());
    // Only the first part of a file counts as a section. Three parts of one file raise the counter
    // by 1, so -o still accepts the file as the run's first.
    join->ordinal = ++sections_started_;
    join->first_where = where;
    // Faults held before its first part came, for a file of the same facts.
    const auto ours = [&place](const Held& held) { return same_file(held.place, place); };
    // Only the message is moved out; the place stays intact, so the erase below finds the same
    // entries again.
    for (Held& held : pending_)
      if (ours(held)) join->held.push_back(std::move(held.message));
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), ours), pending_.end());
    joins_.push_back(std::move(join));
    open_ = joins_.back().get();
  }
  // Kept for end(), which is given neither the place nor the header line of the part.
  open_where_ = where;
  open_place_ = place;
  open_->joiner->start(place);
  return true;
}

void Joins::add(const char* bytes, std::size_t size) {
  if (open_ != nullptr) open_->joiner->add(bytes, size);
}

void Joins::abandon() {
  if (open_ != nullptr) open_->joiner->abandon();
  open_ = nullptr;
}

// Closes the open part and, when it was the last one its file waited for, joins the file at once.
void Joins::end(bool checked, const std::string& listing) {
  // open_ is cleared before anything else, so every return below leaves no part open and a later
  // abandon() cannot reach this one.
  Join* const join = std::exchange(open_, nullptr);
  if (join == nullptr) return;
  if (options_.check) std::printf("%s\n", listing.c_str());
  if (!checked) {
    join->joiner->abandon();
    report(open_where_ + ": a part that its envelope does not check; not joined");
    return;
  }
  const std::string& name = join->joiner->name();
  const bool parity = open_place_.parity;
  switch (join->joiner->end()) {
    case vimbro::PartTaken::kTaken:
      // Copies are not counted, so a parity section that comes twice cannot make the parity look
      // complete too early.
      if (parity) ++join->parity_taken;
      break;
    case vimbro::PartTaken::kCopy:
      break;
    case vimbro::PartTaken::kConflict:
      report(open_where_ + ": a part of " + tools::shown_name(name) +
             " with other bytes than the same part before it; not joined");
      break;
    case vimbro::PartTaken::kMisfit:
      report(open_where_ + ": a part of " + tools::shown_name(name) +
             " whose size does not fit its place; not joined");
      break;
    case vimbro::PartTaken::kStoreFailed:
      break;  // told when the file is joined
  }
  // Joined as soon as every part is there, parity included (which says what more could be lost).
  const vimbro::PartPlace& file = join->joiner->file();
  // With percent 0 the last piece completes the file. Otherwise there is one parity section for
  // each part: of 3 parts, the file waits for 3 pieces and 3 parity sections. If some parity never
  // comes, finish() completes the file.
  if (!join->done && join->joiner->whole() && (file.percent == 0 || join->parity_taken == file.parts))
    complete(*join);
}

// A fault has no checked name to go by, so the first unfinished file with the same facts gets it.
// Files already done are passed over, as their held messages have been dealt with; the fault then
// waits in pending_ for a new join or for finish().
void Joins::hold(const vimbro::PartPlace& place, std::string message) {
  for (const std::unique_ptr<Join>& join : joins_) {
    if (!join->done && same_file(join->joiner->file(), place)) {
      join->held.push_back(std::move(message));
      return;
    }
  }
  pending_.push_back({place, std::move(message)});
}

// Drops a part still open, then completes the remaining files in the order in which their first
// parts came.
void Joins::finish() {
  abandon();
  for (const std::unique_ptr<Join>& join : joins_)
    if (!join->done) complete(*join);
  // Faults after the prelude of a part whose file never showed a part of its own.
  for (const Held& held : pending_) report(held.message);
  pending_.clear();
}

// Ends the joiner and either delivers the file or tells why it cannot be. done is set first, so a
// file that fails is not tried a second time by finish().
void Joins::complete(Join& join) {
  join.done = true;
  const vimbro::JoinReport joined = join.joiner->finish();
  const std::string shown_name = tools::shown_name(joined.name);
  const std::string what = vimbro::describe(joined);
  const bool whole = joined.outcome == vimbro::JoinOutcome::kWhole;
  if (whole || joined.outcome == vimbro::JoinOutcome::kRebuilt) {
    // The faults of the parts that the parity rebuilt are answered; any other is told.
    if (whole) {
      for (const std::string& message : join.held) report(message);
    } else if (options_.verbose) {
      for (const std::string& message : join.held) say(message);
    }
    deliver(join, what, !whole);
    return;
  }
  for (const std::string& message : join.held) report(message);
  const std::string written = options_.check ? "" : "; nothing written";
  if (joined.outcome == vimbro::JoinOutcome::kStoreFailed) {
    // EIO stands in when the joiner reports a failed store but no scratch file call left an errno.
    report(shown_name + ": a scratch file to join its parts: " +
           tools::reason(join.error != 0 ? join.error : EIO) + written);
    return;
  }
  report(shown_name + ": " + what + written);
}

// Lists the file under -c, compares it with a file already written to the same path in this run,
// or writes it out. Only the last of these adds to written_.
void Joins::deliver(Join& join, const std::string& what, bool rebuilt) {
  const std::string& name = join.joiner->name();
  const std::uint64_t size = join.joiner->file().file_size;
  const std::string listing =
      tools::shown_name(name) + ": " + std::to_string(size) + " " + bytes_word(size) + ", checked, " + what;
  if (options_.check) {
    std::printf("%s\n", listing.c_str());
    return;
  }
  const Destination chosen = choose_destination(options_, name, join.ordinal);
  if (chosen.path.empty()) {
    report(join.first_where + ": " + chosen.refusal);
    return;
  }
  // A file that this run wrote is never replaced: its bytes decide, as for any section.
  const std::string* written_from = options_.output ? nullptr : written_.written_from(chosen.path);
  SameBytes same;
  tools::Output output;
  if (written_from != nullptr) {
    (void)same.open(chosen.path);
  } else if (const tools::Opening opening =
                 tools::open_destination(output, chosen.path, options_.output.has_value(), options_.force);
             !opening.opened()) {
    report(join.first_where + ": " + tools::describe_opening(opening, chosen.shown));
    return;
  }
  std::vector<char> chunk(std::size_t{1} << 20);
  // Copies up to 1 MiB at a time: a file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB. A file of 0
  // bytes skips the loop and goes straight to the comparison or the commit.
  for (std::uint64_t at = 0; at < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
    if (const int error = join.files[0].read_at(at, chunk.data(), count); error != 0) {
      report(tools::shown_name(name) + ": a scratch file to join its parts: " + tools::reason(error));
      return;
    }
    if (written_from != nullptr) {
      same.add(chunk.data(), count);
    } else if (const int error = output.units().write(std::string_view(chunk.data(), count)); error != 0) {
      output.abandon();
      if (error == EPIPE) platform::end_as_broken_pipe();
      report(chosen.shown + ": " + tools::reason(error));
      return;
    }
    at += count;
  }
  // Equal bytes end here without a message and leave the status as it is; only a difference is a
  // fault.
  if (written_from != nullptr) {
    if (!same.same())
      report(join.first_where + ": " + chosen.shown + " was written from " + *written_from +
             " in this run; not replaced");
    return;
  }
  if (const int error = output.commit(); error != 0) {
    if (error == EPIPE) platform::end_as_broken_pipe();
    report(chosen.shown + ": " + tools::commit_failure(error));
    return;
  }
  // Recorded only after the commit succeeded, so a path whose write failed does not count as
  // written. The header of the first part is what a later clash names as the source.
  if (!options_.output) written_.add(chosen.path, join.first_where);
  // A rebuild is news, as a section rebuilt from its repair data is.
  if (options_.verbose || rebuilt) say(listing);
}

}  // namespace decode_tool
