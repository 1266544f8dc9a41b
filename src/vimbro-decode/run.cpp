// Decoding of one input: the library's events turned into files and messages.
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "destination.h"
#include "messages.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/signals.h"
#include "shown_names.h"
#include "vimbro/names.h"
#include "vimbro/repair.h"

namespace decode_tool {

void say(const std::string& message) { tools::say("vimbro-decode", message); }

namespace {

const char* bytes_word(std::size_t count) { return count == 1 ? "byte" : "bytes"; }

bool same_place(const vimbro::PartPlace& a, const vimbro::PartPlace& b) {
  return a.part == b.part && a.parts == b.parts && a.parity == b.parity && a.offset == b.offset &&
         a.piece_size == b.piece_size && a.file_size == b.file_size && a.file_xxh128 == b.file_xxh128 &&
         a.percent == b.percent;
}

// What the envelope checked, as -c words it.
const char* check_words(vimbro::SectionCheck check) {
  switch (check) {
    case vimbro::SectionCheck::kChecked:
      return "checked";
    case vimbro::SectionCheck::kNotChecked:
      return "not checked";
    case vimbro::SectionCheck::kUnknown:
      return "check of a kind this version does not know";
  }
  return "not checked";
}

}  // namespace

Run::Run(const Options& options, const std::string& input, std::size_t& sections_started,
         WrittenFiles& written, Joins& joins, tools::Progress& progress)
    : options_(options),
      input_(input),
      shown_input_(vimbro::printable(input)),
      sections_started_(sections_started),
      written_(written),
      joins_(joins),
      // A section is rebuilt from the input read again; a stream, which cannot be, is read by a
      // Repairer beside the decoder (see decode()).
      rereadable_(input != "-" && platform::regular_file_size(input).has_value()),
      progress_(progress),
      copies_(input) {}

int Run::decode(tools::BlockReader& reader) {
  // A stream cannot be read again: a Repairer reads it beside the decoder, keeping the lines of
  // every section with repair data in scratch files, and rebuilds those that the decoder held
  // faults for when their repair data ends.
  std::optional<ScratchStore> scratch;
  std::optional<vimbro::Repairer> repairer;
  if (!rereadable_) {
    scratch.emplace();
    scratch->create_lazily();
    // A report comes while the decoder may be writing a later section: it waits for the end of
    // the input, and its file with it, copied out of the scratch files before the next section
    // clears them.
    repairer.emplace(scratch->store([this, &scratch](const vimbro::RepairReport& rebuilt) {
      std::vector<Held> its = take_held(rebuilt);
      const std::uint64_t at = waiting_size_;
      int error = scratch->error();
      if (rebuilt.outcome == vimbro::RepairOutcome::kRebuilt && error == 0) {
        if (!waiting_file_.is_open()) error = waiting_file_.create();
        std::vector<char> chunk(std::size_t{64} * 1024);
        for (std::uint64_t done = 0; done < rebuilt.size && error == 0;) {
          const auto count =
              static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), rebuilt.size - done));
          error = scratch->read_file(done, chunk.data(), count);
          if (error == 0) error = waiting_file_.write_at(at + done, chunk.data(), count);
          done += count;
        }
        waiting_size_ += rebuilt.size;
      }
      waiting_.push_back({rebuilt, at, std::move(its), error});
    }));
  }
  const auto beside = [&](std::string_view block) {
    if (!repairer) return;
    // (Without a selection a Repairer rebuilds every section: the empty one is one too.)
    repairer->select(held_lines());
    repairer->feed(block);
  };
  for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
    progress_.advance(block.size());
    // Taken: take_events() reads each piece to its end (kNeedInput) before the next.
    (void)decoder_.feed(block);
    take_events();
    beside(block);
  }
  if (reader.error() != 0) {
    output_.abandon();
    say(shown_input_ + ": " + tools::reason(reader.error()));
    return kTrouble;
  }
  decoder_.finish();
  take_events();
  if (repairer) {
    beside({});
    repairer->finish();
    for (Waiting& waiting : waiting_) {
      take_rebuilt(waiting.report, waiting.error, waiting.faults,
                   [this, &waiting](std::uint64_t offset, void* data, std::size_t size) {
                     return waiting_file_.read_at(waiting.at + offset, data, size);
                   });
    }
    waiting_.clear();
    // What no rebuild took: told as found.
    for (const Held& fault : held_) report(fault.line, fault.what);
    held_.clear();
  }
  if (!held_.empty()) rebuild_held();
  return status_;
}

std::vector<std::size_t> Run::held_lines() const {
  std::vector<std::size_t> lines;
  lines.reserve(held_.size());
  for (const Held& fault : held_) lines.push_back(fault.line);
  return lines;
}

std::vector<Run::Held> Run::take_held(const vimbro::RepairReport& rebuilt) {
  std::vector<Held> its;
  const auto in_section = [&rebuilt](const Held& fault) {
    return fault.line >= rebuilt.first_line && fault.line <= rebuilt.last_line;
  };
  std::copy_if(held_.begin(), held_.end(), std::back_inserter(its), in_section);
  held_.erase(std::remove_if(held_.begin(), held_.end(), in_section), held_.end());
  return its;
}

void Run::take_events() {
  for (;;) {
    // The bytes of a section being written go straight into the output's units, up to just past
    // the end of a unit; the others (-c, a refused section) land in scratch_.
    tools::UnitBuffer& units = output_.units();
    char* const place = writing_ ? units.space() : scratch_.data();
    const std::size_t capacity =
        writing_ ? std::min(units.room(), units.to_unit() + vimbro::kLineBytes) : scratch_.size();
    const vimbro::Event event = decoder_.next(place, capacity);
    if (event.kind == vimbro::EventKind::kNeedInput || event.kind == vimbro::EventKind::kFinished) return;
    handle(event, place);
  }
}

std::string Run::where(std::size_t line) const {
  // Line 0: the problem concerns the whole input. (Built piece by piece: g++ 12 warns wrongly of
  // an overlap in ":" + std::to_string(line) in a Release build.)
  std::string place = shown_input_;
  if (line != 0) {
    place += ':';
    place += std::to_string(line);
  }
  return place;
}

void Run::report(std::size_t line, const std::string& what) {
  std::string message = where(line);
  message += ": ";
  message += what;
  say(message);
  status_ = kSectionFailed;
}

void Run::refuse(std::size_t line, const std::string& what) {
  if (may_be_copy_)
    refused_ = what;
  else
    report(line, what);
}

void Run::handle(const vimbro::Event& event, const char* place) {
  switch (event.kind) {
    case vimbro::EventKind::kFault:
      output_.abandon();
      writing_ = comparing_ = holding_ = false;
      copies_.abandon();
      if (std::exchange(joining_, false)) joins_.abandon();
      // A fault after a part's prelude, before that part's section ended, may concern a part
      // that the others rebuild.
      if (const vimbro::PartPlace place = decoder_.part_prelude();
          options_.join && place.part != 0 && !same_place(place, ended_part_)) {
        joins_.hold(place, where(event.fault.line) + ": " + vimbro::describe(event.fault));
        return;
      }
      // A section that announced repair data may still be rebuilt when the input ends.
      if (decoder_.repair_prelude_line() != 0) {
        held_.push_back({event.fault.line, vimbro::describe(event.fault)});
        return;
      }
      report(event.fault.line, vimbro::describe(event.fault));
      return;
    case vimbro::EventKind::kSectionStart:
      begin_section(event.line);
      return;
    case vimbro::EventKind::kBytes:
      section_bytes_ += event.size;
      if (joining_) {
        joins_.add(place, event.size);
        return;
      }
      copies_.bytes(place, event.size);
      if (comparing_) same_bytes_.add(place, event.size);
      if (holding_) hold(place, event.size, event.line);
      // A write error stops the section where it happened: nothing more is written, the
      // file is dropped, and the rest of the section is only checked.
      if (writing_) {
        if (const int error = output_.units().advance(event.size); error != 0)
          write_failed(event.line, error);
      }
      return;
    case vimbro::EventKind::kSectionEnd:
      end_section(event);
      return;
    case vimbro::EventKind::kNeedInput:
    case vimbro::EventKind::kFinished:
      return;
  }
}

void Run::begin_section(std::size_t line) {
  section_bytes_ = 0;
  writing_ = comparing_ = false;
  header_line_ = line;
  // A part of a file goes to its file's join, which counts as one section.
  const vimbro::PartPlace place = decoder_.part();
  joining_ = options_.join && place.part != 0 && joins_.start(decoder_.name(), place, where(line));
  if (joining_) return;
  ++sections_started_;
  refused_.clear();
  may_be_copy_ = copies_.start(decoder_.name(), decoder_.repairs().frame_length != 0, line);
  if (options_.check) return;
  // What goes to a stream cannot be taken back: a section that may yet be rebuilt from its
  // repair data goes there only once it is checked, held until then in a scratch file.
  holding_ = false;
  if (decoder_.repair_prelude_line() != 0 && options_.output && platform::is_stream(*options_.output) &&
      sections_started_ == 1) {
    if (const int error = held_bytes_.create(); error != 0) {
      refuse(line, "a scratch file to hold the section before it goes out: " + tools::reason(error));
      return;
    }
    holding_ = true;
    held_size_ = 0;
    return;
  }
  open_output(decoder_.name(), line);
}

void Run::hold(const char* bytes, std::size_t size, std::size_t line) {
  if (const int error = held_bytes_.write_at(held_size_, bytes, size); error != 0) {
    holding_ = false;
    report(line, "a scratch file to hold the section before it goes out: " + tools::reason(error));
    return;
  }
  held_size_ += size;
}

void Run::send_held(std::size_t line) {
  open_output(decoder_.name(), header_line_);
  if (!writing_) return;
  std::vector<char> chunk(std::size_t{64} * 1024);
  for (std::uint64_t at = 0; at < held_size_;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), held_size_ - at));
    if (const int error = held_bytes_.read_at(at, chunk.data(), count); error != 0) {
      output_.abandon();
      writing_ = false;
      report(line, "a scratch file to hold the section before it goes out: " + tools::reason(error));
      return;
    }
    if (const int error = output_.units().write(std::string_view(chunk.data(), count)); error != 0) {
      write_failed(line, error);
      return;
    }
    at += count;
  }
}

void Run::open_output(std::string_view name, std::size_t line) {
  const Destination chosen = choose_destination(options_, name, sections_started_);
  if (chosen.path.empty()) {
    refuse(line, chosen.refusal);
    return;
  }
  const std::string& destination = chosen.path;
  shown_destination_ = chosen.shown;
  destination_ = destination;
  // A file that this run wrote is never replaced, -f or not: its bytes decide at the end.
  if (!options_.output && written_.written_from(destination) != nullptr) {
    comparing_ = true;
    (void)same_bytes_.open(destination);
    return;
  }
  if (const tools::Opening opening =
          tools::open_destination(output_, destination, options_.output.has_value(), options_.force);
      !opening.opened()) {
    refuse(line, tools::describe_opening(opening, shown_destination_));
    return;
  }
  writing_ = true;
}

void Run::end_section(const vimbro::Event& event) {
  const std::size_t line = event.line;
  if (decoder_.repair_prelude_line() != 0) delivered_.push_back(header_line_);
  const bool held = std::exchange(holding_, false);
  const std::string shown_name = tools::shown_name(decoder_.name());
  const std::string repairs = vimbro::describe(decoder_.repairs());
  const std::string repaired = repairs.empty() ? "" : " (" + repairs + ")";
  const bool checked = event.check == vimbro::SectionCheck::kChecked;
  // "NAME: SIZE bytes, CHECK (REPAIRS)", then what else is to be said, after commas.
  std::string listing = shown_name + ": " + std::to_string(section_bytes_) + " " +
                        bytes_word(section_bytes_) + ", " + check_words(event.check) + repaired;
  if (std::exchange(joining_, false)) {
    const vimbro::PartPlace place = decoder_.part();
    listing += ", ";
    listing += place.parity ? "parity of part " : "part ";
    listing += std::to_string(place.part) + " of " + std::to_string(place.parts);
    ended_part_ = decoder_.part_prelude();
    joins_.end(checked, listing);
    return;
  }
  // A section that no envelope checked is refused when a check is required.
  if (!checked && options_.require_check) {
    output_.abandon();
    writing_ = false;
    (void)copies_.end();
    if (options_.check) std::printf("%s\n", listing.c_str());
    report(header_line_, shown_name + ": " + check_words(event.check) + "; refused (--require-check)");
    return;
  }
  if (event.check == vimbro::SectionCheck::kUnknown && !options_.check)
    say(where(event.check_line) + ": " + shown_name +
        ": its check line is of a kind this version does not know; the bytes are not checked");
  // A quoted copy of a section decoded before is that section again: not written twice.
  if (const std::size_t copy_of = copies_.end(); copy_of != 0) {
    output_.abandon();
    writing_ = false;
    std::string copy = ", a copy of the section at line ";
    copy += std::to_string(copy_of);
    if (options_.check) std::printf("%s%s\n", listing.c_str(), copy.c_str());
    if (options_.verbose && !options_.check)
      say(where(header_line_) + ": " + shown_name + repaired + copy + ", not written again");
    return;
  }
  if (!refused_.empty()) report(header_line_, refused_);
  if (options_.check) {
    std::printf("%s\n", listing.c_str());
    return;
  }
  if (options_.verbose && !repaired.empty())
    say(where(header_line_) + ": " + shown_name + repaired + ": repaired");
  if (comparing_) {
    comparing_ = false;
    const std::string& place = *written_.written_from(destination_);
    if (!same_bytes_.same()) {
      report(header_line_, shown_destination_ + " was written from " + place + " in this run; not replaced");
    } else if (options_.verbose) {
      say(where(header_line_) + ": " + shown_name + ", the same bytes as " + shown_destination_ +
          " written from " + place + ", not written again");
    }
    return;
  }
  if (held) send_held(line);
  commit_output(line);
}

void Run::commit_output(std::size_t line) {
  if (!writing_) return;
  writing_ = false;
  if (int error = output_.commit(); error != 0) {
    if (error == EPIPE) platform::end_as_broken_pipe();
    report(line, shown_destination_ + ": " + tools::commit_failure(error));
    return;
  }
  if (!options_.output) written_.add(destination_, where(header_line_));
}

void Run::rebuild_held() {
  // Whatever cannot be rebuilt is told as it was found.
  const auto tell = [this](const std::string& why) {
    for (const Held& fault : held_) report(fault.line, fault.what);
    if (!held_.empty() && !why.empty()) report(0, why);
    held_.clear();
  };
  ScratchStore scratch;
  if (const int error = scratch.create(); error != 0)
    return tell("the repair data cannot be used: a scratch file: " + tools::reason(error));
  vimbro::Repairer repairer(scratch.store([&](const vimbro::RepairReport& rebuilt) {
    std::vector<Held> its = take_held(rebuilt);
    take_rebuilt(rebuilt, scratch.error(), its,
                 [&scratch](std::uint64_t offset, void* data, std::size_t size) {
                   return scratch.read_file(offset, data, size);
                 });
  }));
  repairer.select(held_lines());
  tools::BlockReader reader;
  if (const int error = reader.open(input_); error != 0)
    return tell("the repair data cannot be used: " + tools::reason(error));
  for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) repairer.feed(block);
  if (reader.error() != 0) return tell("the repair data cannot be used: " + tools::reason(reader.error()));
  repairer.finish();
  tell("");
}

void Run::take_rebuilt(const vimbro::RepairReport& rebuilt, int scratch_error, std::vector<Held>& faults,
                       const FileReader& read_file) {
  const std::size_t header_line = rebuilt.first_line + 1;
  const std::string shown_name = tools::shown_name(rebuilt.name);
  // A section that the decoder took whole goes out once: what else was damaged among its lines
  // (a trailer doubled, its repair data) is told as found, and nothing is rebuilt.
  if (std::any_of(delivered_.begin(), delivered_.end(), [&rebuilt](std::size_t delivered) {
        return delivered >= rebuilt.first_line && delivered <= rebuilt.last_line;
      })) {
    for (const Held& fault : faults) report(fault.line, fault.what);
    return;
  }
  // A file that could not be kept whole in the scratch files is no file.
  if (rebuilt.outcome == vimbro::RepairOutcome::kRebuilt && scratch_error != 0) {
    for (const Held& fault : faults) report(fault.line, fault.what);
    report(header_line, "the repair data cannot be used: a scratch file: " + tools::reason(scratch_error));
    return;
  }
  if (rebuilt.outcome != vimbro::RepairOutcome::kRebuilt) {
    for (const Held& fault : faults) report(fault.line, fault.what);
    if (rebuilt.outcome == vimbro::RepairOutcome::kStoreFailed && scratch_error != 0) {
      report(header_line, "the repair data cannot be used: a scratch file: " + tools::reason(scratch_error));
      return;
    }
    report(header_line, (rebuilt.name.empty() ? "" : shown_name + ": ") + vimbro::describe(rebuilt));
    return;
  }
  const std::string what = shown_name + ": " + vimbro::describe(rebuilt);
  if (options_.check) {
    std::printf("%s\n", what.c_str());
    return;
  }
  header_line_ = header_line;
  may_be_copy_ = false;
  comparing_ = writing_ = false;
  open_output(rebuilt.name, header_line);
  if (!writing_ && !comparing_) return;
  std::vector<char> chunk(std::size_t{64} * 1024);
  for (std::uint64_t at = 0; at < rebuilt.size;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), rebuilt.size - at));
    if (const int error = read_file(at, chunk.data(), count); error != 0) {
      output_.abandon();
      writing_ = comparing_ = false;
      report(header_line, "the repair data cannot be used: a scratch file: " + tools::reason(error));
      return;
    }
    if (comparing_) same_bytes_.add(chunk.data(), count);
    if (writing_) {
      if (const int error = output_.units().write(std::string_view(chunk.data(), count)); error != 0) {
        write_failed(header_line, error);
        return;
      }
    }
    at += count;
  }
  say(where(header_line) + ": " + what);
  if (comparing_) {
    comparing_ = false;
    const std::string& place = *written_.written_from(destination_);
    if (!same_bytes_.same())
      report(header_line, shown_destination_ + " was written from " + place + " in this run; not replaced");
    return;
  }
  commit_output(header_line);
}

void Run::write_failed(std::size_t line, int error) {
  output_.abandon();
  writing_ = false;
  // A reader of the stream that went away chose to stop: the program ends without a word.
  if (error == EPIPE) platform::end_as_broken_pipe();
  report(line, shown_destination_ + ": " + tools::reason(error));
}

}  // namespace decode_tool
