// Decoding of one input: the library's events turned into files and messages.
#include "run.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "messages.h"
#include "vimbro/names.h"

namespace decode_tool {

void say(const std::string& message) { tools::say("vimbro-decode", message); }

Run::Run(const Options& options, const std::string& input, std::size_t& sections_started)
    : options_(options),
      shown_input_(vimbro::printable(input)),
      sections_started_(sections_started),
      copies_(input) {}

int Run::decode(tools::BlockReader& reader) {
  // Bytes that are not written (-c, a refused section) land here; the others straight in the
  // output's buffer, up to just past its unit.
  std::vector<char> scratch(tools::Output::kUnit);
  for (;;) {
    std::string_view block = reader.next();
    if (block.empty()) {
      if (reader.error() != 0) {
        output_.abandon();
        say(shown_input_ + ": " + tools::reason(reader.error()));
        return kTrouble;
      }
      decoder_.finish();
    } else {
      // Taken: the loop below reads each piece to its end (kNeedInput) before the next.
      (void)decoder_.feed(block);
    }
    for (;;) {
      char* const place = writing_ ? output_.space() : scratch.data();
      const vimbro::Event event =
          decoder_.next(place, writing_ ? std::min(output_.room(), output_.to_unit() + vimbro::kLineBytes)
                                        : scratch.size());
      if (event.kind == vimbro::EventKind::kNeedInput) break;
      if (event.kind == vimbro::EventKind::kFinished) return status_;
      handle(event, place);
    }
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
  say(where(line) + ": " + what);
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
      writing_ = false;
      copies_.abandon();
      report(event.fault.line, vimbro::describe(event.fault));
      return;
    case vimbro::EventKind::kSectionStart:
      begin_section(event.line);
      return;
    case vimbro::EventKind::kBytes:
      section_bytes_ += event.size;
      copies_.bytes(place, event.size);
      // A file's write error is told at its commit; bytes already on standard output stay
      // there, so that is told at once, and writing stops.
      if (writing_) {
        const int error = output_.advance(event.size);
        if (error != 0 && output_.streaming()) {
          report(event.line, "standard output: " + tools::reason(error));
          output_.abandon();
          writing_ = false;
        }
      }
      return;
    case vimbro::EventKind::kSectionEnd:
      end_section(event.line);
      return;
    case vimbro::EventKind::kNeedInput:
    case vimbro::EventKind::kFinished:
      return;
  }
}

void Run::begin_section(std::size_t line) {
  section_bytes_ = 0;
  writing_ = false;
  ++sections_started_;
  header_line_ = line;
  refused_.clear();
  may_be_copy_ = copies_.start(decoder_.name(), decoder_.repairs().frame_length != 0, line);
  const std::string shown_name = vimbro::printable(decoder_.name());
  if (options_.check) return;
  if (options_.output && sections_started_ > 1) {
    refuse(line, "second section \"" + shown_name + "\", but -o names a single output; not decoded");
    return;
  }
  std::string destination;
  if (options_.output) {
    destination = *options_.output;
  } else if (auto local = vimbro::local_name(decoder_.name()); local && tools::names_plain_file(*local)) {
    destination = *local;
  } else {
    refuse(line, "header name \"" + shown_name + "\" gives no usable file name; use -o");
    return;
  }
  shown_destination_ = destination == "-" ? "standard output" : vimbro::printable(destination);
  if (std::string problem = tools::open_destination(output_, destination, shown_destination_,
                                                    options_.output.has_value(), options_.force);
      !problem.empty()) {
    refuse(line, problem);
    return;
  }
  writing_ = true;
}

void Run::end_section(std::size_t line) {
  // A quoted copy of a section decoded before is that section again: not written twice.
  const std::string shown_name = vimbro::printable(decoder_.name());
  const std::string repairs = vimbro::describe(decoder_.repairs());
  if (const std::size_t copy_of = copies_.end(); copy_of != 0) {
    output_.abandon();
    writing_ = false;
    std::string copy = " (" + repairs + "), a copy of the section at line ";
    copy += std::to_string(copy_of);
    if (options_.check) std::printf("%s: %zu bytes%s\n", shown_name.c_str(), section_bytes_, copy.c_str());
    if (options_.verbose && !options_.check)
      say(where(header_line_) + ": " + shown_name + copy + ", not written again");
    return;
  }
  if (!refused_.empty()) report(header_line_, refused_);
  const std::string repaired = repairs.empty() ? "" : " (" + repairs + ")";
  if (options_.check) {
    std::printf("%s: %zu bytes%s\n", shown_name.c_str(), section_bytes_, repaired.c_str());
    return;
  }
  if (options_.verbose && !repaired.empty())
    say(where(header_line_) + ": " + shown_name + repaired + ": repaired");
  if (!writing_) return;
  writing_ = false;
  if (int error = output_.commit(); error != 0) {
    report(line, shown_destination_ + ": " + tools::commit_failure(error));
  }
}

}  // namespace decode_tool
