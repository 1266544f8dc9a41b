// Decoding of one input: the library's events turned into files and messages.
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "messages.h"
#include "platform/names.h"
#include "platform/signals.h"
#include "shown_names.h"
#include "vimbro/names.h"

namespace decode_tool {

void say(const std::string& message) { tools::say("vimbro-decode", message); }

namespace {

const char* bytes_word(std::size_t count) { return count == 1 ? "byte" : "bytes"; }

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
         WrittenFiles& written, tools::Progress& progress)
    : options_(options),
      shown_input_(vimbro::printable(input)),
      sections_started_(sections_started),
      written_(written),
      progress_(progress),
      copies_(input) {}

int Run::decode(tools::BlockReader& reader) {
  for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
    progress_.advance(block.size());
    // Taken: take_events() reads each piece to its end (kNeedInput) before the next.
    (void)decoder_.feed(block);
    take_events();
  }
  if (reader.error() != 0) {
    output_.abandon();
    say(shown_input_ + ": " + tools::reason(reader.error()));
    return kTrouble;
  }
  decoder_.finish();
  take_events();
  return status_;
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
      writing_ = comparing_ = false;
      copies_.abandon();
      report(event.fault.line, vimbro::describe(event.fault));
      return;
    case vimbro::EventKind::kSectionStart:
      begin_section(event.line);
      return;
    case vimbro::EventKind::kBytes:
      section_bytes_ += event.size;
      copies_.bytes(place, event.size);
      if (comparing_) same_bytes_.add(place, event.size);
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
  ++sections_started_;
  header_line_ = line;
  refused_.clear();
  may_be_copy_ = copies_.start(decoder_.name(), decoder_.repairs().frame_length != 0, line);
  const std::string shown_name = tools::shown_name(decoder_.name());
  if (options_.check) return;
  if (options_.output && sections_started_ > 1) {
    refuse(line, "second section \"" + shown_name + "\", but -o names a single output; not decoded");
    return;
  }
  std::string destination;
  if (options_.output) {
    destination = *options_.output;
  } else if (auto local = vimbro::local_name(decoder_.name()); local && platform::names_plain_file(*local)) {
    destination = *local;
  } else {
    refuse(line, "header name \"" + shown_name + "\" gives no usable file name; use -o");
    return;
  }
  // A name that -o gave is shown as the user's own names are; one from the header as its name.
  shown_destination_ = destination == "-" ? "standard output"
                       : options_.output  ? vimbro::printable(destination)
                                          : tools::shown_name(destination);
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
  const std::string shown_name = tools::shown_name(decoder_.name());
  const std::string repairs = vimbro::describe(decoder_.repairs());
  const std::string repaired = repairs.empty() ? "" : " (" + repairs + ")";
  const bool checked = event.check == vimbro::SectionCheck::kChecked;
  // "NAME: SIZE bytes, CHECK (REPAIRS)", then what else is to be said, after commas.
  std::string listing = shown_name + ": " + std::to_string(section_bytes_) + " " +
                        bytes_word(section_bytes_) + ", " + check_words(event.check) + repaired;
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
  if (!writing_) return;
  writing_ = false;
  if (int error = output_.commit(); error != 0) {
    if (error == EPIPE) platform::end_as_broken_pipe();
    report(line, shown_destination_ + ": " + tools::commit_failure(error));
    return;
  }
  if (!options_.output) written_.add(destination_, where(header_line_));
}

void Run::write_failed(std::size_t line, int error) {
  output_.abandon();
  writing_ = false;
  // A reader of the stream that went away chose to stop: the program ends without a word.
  if (error == EPIPE) platform::end_as_broken_pipe();
  report(line, shown_destination_ + ": " + tools::reason(error));
}

}  // namespace decode_tool
