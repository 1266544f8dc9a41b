// The run of vimbro-decode: the receiver's events turned into files and messages.
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "block_reader.h"
#include "destination.h"
#include "messages.h"
#include "numbers.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "shown_names.h"
#include "vimbro/join.h"
#include "vimbro/names.h"

namespace decode_tool {

void say(const std::string& message) { tools::say("vimbro-decode", message); }

void Run::note(const std::string& message) const {
  if (!options_.quiet) say(message);
}

namespace {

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

// A digest key drawn for this run, so that no text can be made to pass for a copy of another.
vimbro::ReceiveOptions receive_options(const Options& options) {
  vimbro::ReceiveOptions receive;
  receive.join = options.join;
  std::random_device random;
  for (std::uint64_t& key : receive.copy_key) key = std::uint64_t{random()} << 32 | random();
  return receive;
}

}  // namespace

Run::Run(const Options& options, tools::Progress& progress)
    : options_(options), progress_(progress), receiver_(areas_.store(), receive_options(options)) {}

int Run::decode() {
  bool read_any = false;
  for (const std::string& input : options_.inputs) {
    tools::BlockReader reader;
    if (int error = reader.open(input); error != 0) {
      say(tools::shown_name(input) + ": " + tools::reason(error));
      status_ = std::max(status_, kTrouble);
      continue;
    }
    // Each input ends as it is read to its end; the last one ends the run below, which joins what
    // is left of the files in parts.
    if (read_any) {
      end_input(false);
      ++input_;
    }
    read_any = true;
    shown_inputs_.push_back(tools::shown_name(input));
    input_path_ = input;
    discarding_ = false;
    // A file can be read again for a rebuild: nothing is kept of it beside the decoder.
    if (input != "-" && platform::regular_file_size(input).has_value()) receiver_.rereadable();
    // An empty piece first: an input with no text at all is one (its fault: no section).
    (void)receiver_.feed(std::string_view());
    take_events();
    for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
      progress_.advance(block.size());
      // Taken: take_events() reads each piece to its end (kNeedInput) before the next.
      (void)receiver_.feed(block);
      take_events();
    }
    if (reader.error() != 0) {
      // What was read of it is no news after the error that cut it: told once, status 2.
      output_.abandon();
      writing_ = comparing_ = holding_ = false;
      say(shown_inputs_.back() + ": " + tools::reason(reader.error()));
      status_ = std::max(status_, kTrouble);
      discarding_ = true;
    }
  }
  // (With no input read there is no text at all, and nothing to say of it.)
  if (read_any) end_input(true);
  return status_;
}

void Run::end_input(bool last) {
  const auto end = [this, last] {
    if (last)
      receiver_.finish();
    else
      receiver_.finish_input();
    return take_events();
  };
  if (end() != vimbro::ReceivedKind::kReread) return;
  // Its repair data may answer its faults: it is read again, by the repairer alone.
  tools::BlockReader reader;
  int error = discarding_ ? EIO : reader.open(input_path_);
  if (error == 0) {
    for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
      (void)receiver_.feed(block);
      take_events();
    }
    error = reader.error();
  }
  if (error != 0 && !discarding_)
    report(input_, 0, "the repair data cannot be used: " + tools::reason(error));
  end();
}

vimbro::ReceivedKind Run::take_events() {
  for (;;) {
    // The bytes of a section being written go straight into the output's units, up to just past
    // the end of a unit; the others (-c, a refused section) land in scratch_.
    tools::UnitBuffer& units = output_.units();
    char* const place = writing_ ? units.space() : scratch_.data();
    const std::size_t capacity =
        writing_ ? std::min(units.room(), units.to_unit() + vimbro::kLineBytes) : scratch_.size();
    const vimbro::Received event = receiver_.next(place, capacity);
    switch (event.kind) {
      case vimbro::ReceivedKind::kNeedInput:
      case vimbro::ReceivedKind::kReread:
      case vimbro::ReceivedKind::kInputDone:
      case vimbro::ReceivedKind::kFinished:
        return event.kind;
      default:
        handle(event, place);
    }
  }
}

std::string Run::where(std::size_t input, std::size_t line) const {
  // Line 0: the problem concerns the whole input. (Built piece by piece: g++ 12 warns wrongly of
  // an overlap in ":" + std::to_string(line) in a Release build.)
  std::string place = input < shown_inputs_.size() ? shown_inputs_[input] : std::string();
  if (line != 0) {
    place += ':';
    place += std::to_string(line);
  }
  return place;
}

void Run::report(const std::string& message) {
  say(message);
  status_ = std::max(status_, kSectionFailed);
}

void Run::report(std::size_t input, std::size_t line, const std::string& what) {
  report(where(input, line) + ": " + what);
}

void Run::refuse(std::size_t line, const std::string& what) {
  if (may_be_copy_)
    refused_ = what;
  else
    report(input_, line, what);
}

void Run::handle(const vimbro::Received& event, const char* place) {
  // After a read error, what the receiver makes of the input's cut text is no news; a file it
  // finished (joined over earlier inputs, or checked in full) still counts.
  if (discarding_ && event.input == input_ && event.kind != vimbro::ReceivedKind::kFile) return;
  switch (event.kind) {
    case vimbro::ReceivedKind::kFault:
      output_.abandon();
      writing_ = comparing_ = holding_ = false;
      report(event.input, event.fault.line, vimbro::describe(event.fault));
      return;
    case vimbro::ReceivedKind::kSectionHeld:
      // Its repair data may still rebuild it; what became of it comes later.
      output_.abandon();
      writing_ = comparing_ = holding_ = false;
      return;
    case vimbro::ReceivedKind::kSectionStart:
      begin_section(event);
      return;
    case vimbro::ReceivedKind::kBytes:
      section_bytes_ += event.size;
      if (comparing_) same_bytes_.add(place, event.size);
      if (holding_) hold(place, event.size, event.line);
      // A write error stops the section where it happened: nothing more is written, the
      // file is dropped, and the rest of the section is only checked.
      if (writing_) {
        if (const int error = output_.units().advance(event.size); error != 0)
          write_failed(event.line, error);
      }
      return;
    case vimbro::ReceivedKind::kSectionEnd:
      end_section(event);
      return;
    case vimbro::ReceivedKind::kPart:
      part_ended(event);
      return;
    case vimbro::ReceivedKind::kFile:
      file_ready(event);
      return;
    case vimbro::ReceivedKind::kNeedInput:
    case vimbro::ReceivedKind::kReread:
    case vimbro::ReceivedKind::kInputDone:
    case vimbro::ReceivedKind::kFinished:
      return;
  }
}

void Run::begin_section(const vimbro::Received& event) {
  section_bytes_ = 0;
  writing_ = comparing_ = holding_ = false;
  header_line_ = event.line;
  ++sections_started_;
  ordinals_[{event.input, event.line}] = sections_started_;
  refused_.clear();
  may_be_copy_ = event.may_be_copy;
  if (options_.check) return;
  // What goes to a stream cannot be taken back: a section that may yet be rebuilt from its
  // repair data (with --hold, every section) goes there only once it is checked, held until then
  // in a scratch file.
  if ((event.repairable || options_.hold) && options_.output && platform::is_stream(*options_.output) &&
      sections_started_ == 1) {
    if (const int error = held_bytes_.create(); error != 0) {
      refuse(event.line, "a scratch file to hold the section before it goes out: " + tools::reason(error));
      return;
    }
    holding_ = true;
    held_size_ = 0;
    return;
  }
  open_output(receiver_.name(), event.line, sections_started_);
}

void Run::hold(const char* bytes, std::size_t size, std::size_t line) {
  if (const int error = held_bytes_.write_at(held_size_, bytes, size); error != 0) {
    holding_ = false;
    report(input_, line, "a scratch file to hold the section before it goes out: " + tools::reason(error));
    return;
  }
  held_size_ += size;
}

void Run::send_held(std::size_t line) {
  open_output(receiver_.name(), header_line_, sections_started_);
  if (!writing_) return;
  std::vector<char> chunk(std::size_t{64} * 1024);
  for (std::uint64_t at = 0; at < held_size_;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), held_size_ - at));
    if (const int error = held_bytes_.read_at(at, chunk.data(), count); error != 0) {
      output_.abandon();
      writing_ = false;
      report(input_, line, "a scratch file to hold the section before it goes out: " + tools::reason(error));
      return;
    }
    if (const int error = output_.units().write(std::string_view(chunk.data(), count)); error != 0) {
      write_failed(line, error);
      return;
    }
    at += count;
  }
}

void Run::open_output(std::string_view name, std::size_t line, std::size_t ordinal) {
  const Destination chosen = choose_destination(options_, name, ordinal);
  if (chosen.path.empty()) {
    refuse(line, chosen.refusal);
    return;
  }
  const std::string& destination = chosen.path;
  shown_destination_ = chosen.shown;
  destination_ = destination;
  if (is_an_input(destination)) {
    refuse(line, shown_destination_ + ": input file is output file; not replaced");
    return;
  }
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

bool Run::is_an_input(const std::string& destination) const {
  if (destination == "-") return false;  // a stream that is an input is refused before the run
  return std::any_of(options_.inputs.begin(), options_.inputs.end(),
                     [&destination](const std::string& input) {
                       return input != "-" && platform::same_regular_file(input, destination);
                     });
}

void Run::compared(std::size_t line, const std::string& shown_name) {
  comparing_ = false;
  const std::string& place = *written_.written_from(destination_);
  if (!same_bytes_.same()) {
    report(input_, line, shown_destination_ + " was written from " + place + " in this run; not replaced");
  } else if (options_.verbose) {
    say(where(input_, line) + ": " + shown_name + ", the same bytes as " + shown_destination_ +
        " written from " + place + ", not written again");
  }
}

void Run::end_section(const vimbro::Received& event) {
  const std::size_t line = event.line;
  const bool held = std::exchange(holding_, false);
  const std::string shown_name = tools::shown_name(receiver_.name());
  const std::string repairs = vimbro::describe(receiver_.repairs());
  const std::string repaired = repairs.empty() ? "" : " (" + repairs + ")";
  const bool checked = event.check == vimbro::SectionCheck::kChecked;
  // "NAME: SIZE bytes, CHECK (REPAIRS)", then what else is to be said, after commas.
  const std::string listing =
      shown_name + ": " + tools::bytes(section_bytes_) + ", " + check_words(event.check) + repaired;
  // A section that no envelope checked is refused when a check is required.
  if (!checked && options_.require_check) {
    output_.abandon();
    writing_ = comparing_ = false;
    if (options_.check) std::printf("%s\n", listing.c_str());
    report(input_, header_line_,
           shown_name + ": " + check_words(event.check) + "; refused (--require-check)");
    return;
  }
  if (event.check == vimbro::SectionCheck::kUnknown && !options_.check)
    note(where(input_, event.check_line) + ": " + shown_name +
         ": its check line is of a kind this version does not know; the bytes are not checked");
  // A quoted copy of a section decoded before is that section again: not written twice.
  if (event.copy_of != 0) {
    output_.abandon();
    writing_ = comparing_ = false;
    std::string copy = ", a copy of the section at line ";
    copy += tools::grouped(event.copy_of);
    if (options_.check) std::printf("%s%s\n", listing.c_str(), copy.c_str());
    if (options_.verbose && !options_.check)
      say(where(input_, header_line_) + ": " + shown_name + repaired + copy + ", not written again");
    return;
  }
  if (!refused_.empty()) report(input_, header_line_, refused_);
  if (options_.check) {
    std::printf("%s\n", listing.c_str());
    return;
  }
  if (options_.verbose && !repaired.empty())
    say(where(input_, header_line_) + ": " + shown_name + repaired + ": repaired");
  if (comparing_) {
    compared(header_line_, shown_name);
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
    report(input_, line, shown_destination_ + ": " + tools::commit_failure(error));
    return;
  }
  if (!options_.output) written_.add(destination_, where(input_, header_line_));
}

void Run::part_ended(const vimbro::Received& event) {
  const vimbro::PartPlace place = receiver_.part();
  const std::optional<std::string> file = vimbro::joined_name(receiver_.name(), place);
  // The joined file counts as one section, in the place of its first part, for -o.
  if (file && std::none_of(file_ordinals_.begin(), file_ordinals_.end(),
                           [&file](const auto& known) { return known.first == *file; }))
    file_ordinals_.emplace_back(*file, ++sections_started_);
  if (options_.check) {
    const std::string repairs = vimbro::describe(receiver_.repairs());
    std::string listing = tools::shown_name(receiver_.name()) + ": " + tools::bytes(event.size) + ", " +
                          check_words(event.check) + (repairs.empty() ? "" : " (" + repairs + ")") + ", ";
    listing += place.parity ? "parity of part " : "part ";
    listing += tools::grouped(place.part) + " of " + tools::grouped(place.parts);
    std::printf("%s\n", listing.c_str());
  }
  const std::string shown_file = tools::shown_name(file.value_or(std::string(receiver_.name())));
  if (event.check != vimbro::SectionCheck::kChecked) {
    report(event.input, event.line, "a part that its envelope does not check; not joined");
    return;
  }
  switch (event.taken) {
    case vimbro::PartTaken::kTaken:
    case vimbro::PartTaken::kCopy:
    case vimbro::PartTaken::kStoreFailed:  // told when the file is joined
      return;
    case vimbro::PartTaken::kConflict:
      report(event.input, event.line,
             "a part of " + shown_file + " with other bytes than the same part before it; not joined");
      return;
    case vimbro::PartTaken::kMisfit:
      report(event.input, event.line,
             "a part of " + shown_file + " whose size does not fit its place; not joined");
      return;
  }
}

void Run::file_ready(const vimbro::Received& event) {
  const vimbro::ReceivedFile& file = receiver_.file();
  if (file.source == vimbro::ReceivedFile::Source::kSection) {
    ++sections_started_;
    waited_section(file, sections_started_);
    return;
  }
  if (file.source == vimbro::ReceivedFile::Source::kRebuilt) {
    const auto found = ordinals_.find({event.input, file.line});
    rebuilt_file(file, found != ordinals_.end() ? found->second : ++sections_started_);
    return;
  }
  const auto found = std::find_if(file_ordinals_.begin(), file_ordinals_.end(),
                                  [&file](const auto& known) { return known.first == file.name; });
  joined_file(file, found != file_ordinals_.end() ? found->second : ++sections_started_);
}

bool Run::copy_file(const vimbro::ReceivedFile& file, std::size_t line, const std::string& scratch_words) {
  const bool joined = file.source == vimbro::ReceivedFile::Source::kJoined;
  std::vector<char> chunk(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < file.size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file.size - at));
    if (!receiver_.read_file(at, chunk.data(), count)) {
      output_.abandon();
      writing_ = comparing_ = false;
      report(scratch_words + tools::reason(areas_.error() != 0 ? areas_.error() : EIO));
      return false;
    }
    if (comparing_) same_bytes_.add(chunk.data(), count);
    if (writing_) {
      if (const int error = output_.units().write(std::string_view(chunk.data(), count)); error != 0) {
        if (joined) {
          output_.abandon();
          writing_ = false;
          if (error == EPIPE) platform::end_as_broken_pipe();
          report(shown_destination_ + ": " + tools::reason(error));
        } else {
          write_failed(line, error);
        }
        return false;
      }
    }
    at += count;
  }
  return true;
}

void Run::waited_section(const vimbro::ReceivedFile& file, std::size_t ordinal) {
  const std::size_t saved_input = std::exchange(input_, file.input);
  const std::string shown_name = tools::shown_name(file.name);
  const bool checked = file.check == vimbro::SectionCheck::kChecked;
  const std::string listing = shown_name + ": " + tools::bytes(file.size) + ", " + check_words(file.check);
  if (file.store_failed) {
    report(
        file.input, file.line,
        "a scratch file to hold the section: " + tools::reason(areas_.error() != 0 ? areas_.error() : EIO));
  } else if (!checked && options_.require_check) {
    if (options_.check) std::printf("%s\n", listing.c_str());
    report(file.input, file.line,
           shown_name + ": " + check_words(file.check) + "; refused (--require-check)");
  } else if (options_.check) {
    std::printf("%s\n", listing.c_str());
  } else {
    header_line_ = file.line;
    may_be_copy_ = false;
    comparing_ = writing_ = false;
    open_output(file.name, file.line, ordinal);
    if ((writing_ || comparing_) &&
        copy_file(file, file.line, where(file.input, file.line) + ": a scratch file to hold the section: ")) {
      if (comparing_)
        compared(file.line, shown_name);
      else
        commit_output(file.line);
    }
  }
  input_ = saved_input;
}

void Run::rebuilt_file(const vimbro::ReceivedFile& file, std::size_t ordinal) {
  const std::size_t saved_input = std::exchange(input_, file.input);
  const std::string shown_name = tools::shown_name(file.name);
  const std::string scratch =
      where(file.input, file.line) + ": the repair data cannot be used: a scratch file: ";
  if (file.store_failed) {
    report(scratch + tools::reason(areas_.error() != 0 ? areas_.error() : EIO));
  } else if (!file.whole) {
    report(file.input, file.line, (file.name.empty() ? "" : shown_name + ": ") + vimbro::describe(file));
  } else if (const std::string what = shown_name + ": " + vimbro::describe(file); options_.check) {
    std::printf("%s\n", what.c_str());
  } else {
    header_line_ = file.line;
    may_be_copy_ = false;
    comparing_ = writing_ = false;
    open_output(file.name, file.line, ordinal);
    if ((writing_ || comparing_) && copy_file(file, file.line, scratch)) {
      note(where(file.input, file.line) + ": " + what);
      if (comparing_)
        compared(file.line, shown_name);
      else
        commit_output(file.line);
    }
  }
  input_ = saved_input;
}

void Run::joined_file(const vimbro::ReceivedFile& file, std::size_t ordinal) {
  const std::string shown_name = tools::shown_name(file.name);
  const std::string what = vimbro::describe(file);
  if (!file.whole) {
    const std::string written = options_.check ? "" : "; nothing written";
    if (file.store_failed) {
      report(shown_name + ": a scratch file to join its parts: " +
             tools::reason(areas_.error() != 0 ? areas_.error() : EIO) + written);
      return;
    }
    report(shown_name + ": " + what + written);
    return;
  }
  const std::string listing = shown_name + ": " + tools::bytes(file.size) + ", checked, " + what;
  if (options_.check) {
    std::printf("%s\n", listing.c_str());
    return;
  }
  const std::size_t saved_input = std::exchange(input_, file.input);
  const std::string first_where = where(file.input, file.line);
  const Destination chosen = choose_destination(options_, file.name, ordinal);
  if (chosen.path.empty()) {
    report(first_where + ": " + chosen.refusal);
    input_ = saved_input;
    return;
  }
  if (is_an_input(chosen.path)) {
    report(first_where + ": " + chosen.shown + ": input file is output file; not replaced");
    input_ = saved_input;
    return;
  }
  // A file that this run wrote is never replaced: its bytes decide, as for any section.
  const std::string* written_from = options_.output ? nullptr : written_.written_from(chosen.path);
  destination_ = chosen.path;
  shown_destination_ = chosen.shown;
  header_line_ = file.line;
  comparing_ = writing_ = false;
  if (written_from != nullptr) {
    comparing_ = true;
    (void)same_bytes_.open(chosen.path);
  } else if (const tools::Opening opening =
                 tools::open_destination(output_, chosen.path, options_.output.has_value(), options_.force);
             !opening.opened()) {
    report(first_where + ": " + tools::describe_opening(opening, chosen.shown));
    input_ = saved_input;
    return;
  } else {
    writing_ = true;
  }
  if (copy_file(file, file.line, shown_name + ": a scratch file to join its parts: ")) {
    if (comparing_) {
      comparing_ = false;
      if (!same_bytes_.same())
        report(first_where + ": " + chosen.shown + " was written from " + *written_from +
               " in this run; not replaced");
    } else {
      writing_ = false;
      if (const int error = output_.commit(); error != 0) {
        if (error == EPIPE) platform::end_as_broken_pipe();
        report(chosen.shown + ": " + tools::commit_failure(error));
      } else {
        if (!options_.output) written_.add(chosen.path, first_where);
        // A rebuild is news, as a section rebuilt from its repair data is.
        if (options_.verbose || file.join.outcome == vimbro::JoinOutcome::kRebuilt) note(listing);
      }
    }
  }
  input_ = saved_input;
}

void Run::write_failed(std::size_t line, int error) {
  output_.abandon();
  writing_ = false;
  // A reader of the stream that went away chose to stop: the program ends without a word.
  if (error == EPIPE) platform::end_as_broken_pipe();
  report(input_, line, shown_destination_ + ": " + tools::reason(error));
}

}  // namespace decode_tool
