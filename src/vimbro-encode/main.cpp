// vimbro-encode: encodes files or a stream as vimbro text, in large blocks and constant memory.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_reader.h"
#include "kernel_check.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "output.h"
#include "parts_writing.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/process.h"
#include "platform/scratch.h"
#include "platform/signals.h"
#include "progress.h"
#include "repair_scratch.h"
#include "section_writing.h"
#include "shell_script.h"
#include "shown_names.h"
#include "spooled_input.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"
#include "vimbro/names.h"

namespace encode_tool {
namespace {

// The inputs that could be opened, each with its reader, in the order given.
struct OpenedInputs {
  std::vector<Source> sources;
  std::vector<std::unique_ptr<tools::BlockReader>> readers;
  int status = kEncoded;  // kTrouble when one could not be opened
};

// Opens every input before anything is written, so that the sections count those that can be
// read; one that cannot is told and left out, as cat and gzip go on to the next.
OpenedInputs open_inputs(const std::vector<Source>& sources) {
  OpenedInputs opened;
  for (const Source& source : sources) {
    auto reader = std::make_unique<tools::BlockReader>();
    if (int error = reader->open(source.input); error != 0) {
      say(shown(source.input, "standard input") + ": " + tools::reason(error));
      opened.status = kTrouble;
      continue;
    }
    opened.sources.push_back(source);
    opened.readers.push_back(std::move(reader));
  }
  return opened;
}

// Writes one section, the text of source alone, read from reader, to destination; its repair
// data, if any, is made in scratch. Returns kEncoded, or the status after a told failure, when the
// output is dropped (on a stream, what reached it stays, but no end marker follows a failed read).
template <typename Reader>
int encode_section(const Source& source, const vimbro::EncodeOptions& envelope, Reader& reader,
                   Destination& destination, tools::Progress& progress, RepairScratch& scratch,
                   bool verbose) {
  const std::string shown_input = shown(source.input, "standard input");
  // The options checked the name, and the places are those of the sources.
  std::optional<vimbro::Encoder> encoder =
      envelope.repair > 0 ? vimbro::Encoder::create(source.name, envelope, scratch.store())
                          : vimbro::Encoder::create(source.name, envelope);
  // A file that grew or shrank while it was read, when its size laid the repair data out.
  const auto changed_size = [&] {
    say(shown_input + ": file changed size while it was read; no repair data can be made for it");
  };
  const TextEnd end = write_text(
      *encoder,
      [&] {
        const std::string_view block = reader.next();
        progress.advance(block.size());
        return block;
      },
      [&] {
        if (reader.error() != 0) {
          say(shown_input + ": " + tools::reason(reader.error()));
          return false;
        }
        if (envelope.repair > 0 && encoder->bytes_in() != envelope.size) {
          changed_size();
          return false;
        }
        return true;
      },
      destination);
  switch (end) {
    case TextEnd::kWritten:
      break;
    case TextEnd::kWriteFailed:
      return kIncomplete;
    case TextEnd::kStoreFailed:
      say(shown_input + ": a scratch file for the repair data: " + tools::reason(scratch.error()));
      drop_text(destination);
      return kIncomplete;
    case TextEnd::kRefused:
      // Repair data is laid out for the size the file had when it was opened.
      changed_size();
      drop_text(destination);
      return kIncomplete;
    case TextEnd::kNotWhole:
      drop_text(destination);
      return kIncomplete;
  }
  if (verbose)
    say(shown_input + ": section " + tools::grouped(envelope.section) + "/" +
        tools::grouped(envelope.sections) + " encoded, " + tools::bytes(encoder->bytes_in()) +
        (source.name_given ? ", named " + tools::shown_name(source.name) : std::string()));
  return kEncoded;
}

int encode(const Options& options) {
  const std::string target = options.output.value_or("-");
  Destination destination{{}, shown(target, "standard output")};
  // A stream that is one of the inputs would be read back as it is written, without end; a file
  // that is one would be replaced by its own text, -f or not.
  for (const Source& source : options.sources) {
    if (platform::same_regular_file(source.input, target)) {
      say(shown(source.input, "standard input") + ": input file is output file");
      return kIncomplete;
    }
  }
  // Names that a script could never unpack as given are refused before anything is opened, as
  // the command line is.
  if (options.shell_script) {
    std::vector<std::string> names;
    for (const Source& source : options.sources) names.push_back(source.name);
    std::optional<std::string> refusal = shell_refusal(names, tools::shown_name);
    // A file named by itself comes back under its own name, or is refused.
    for (const Source& source : options.sources) {
      if (!refusal && !source.name_given)
        refusal = shell_renaming(source.name, platform::own_name(source.input), tools::shown_name);
    }
    if (refusal) {
      say("--sh: " + *refusal);
      return kTrouble;
    }
  }
  OpenedInputs opened = open_inputs(options.sources);
  const std::vector<Source>& sources = opened.sources;
  // The worst status: an input left out makes it 2 at the end, as it would have on its own.
  const auto ended = [&opened](int status) { return std::max(opened.status, status); };
  if (sources.empty()) return opened.status;
  std::vector<std::string> inputs;
  inputs.reserve(sources.size());
  for (const Source& source : sources) inputs.push_back(source.input);
  // A script is the text inside a here-document, between a prologue and an epilogue; it names
  // the files that it carries.
  std::optional<std::string> prologue;
  if (options.shell_script) {
    std::vector<std::string> names;
    names.reserve(sources.size());
    for (const Source& source : sources) names.push_back(source.name);
    prologue = shell_prologue(names, options.check);
  }
  tools::Progress progress(options.progress, "vimbro-encode",
                           options.progress ? tools::total_size(inputs) : std::nullopt);
  RepairScratch scratch;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string shown_input = shown(sources[i].input, "standard input");
    tools::BlockReader& reader = *opened.readers[i];
    // Repair data is laid out for the bytes to come: a regular file's size tells it, and a stream
    // is first read whole into a scratch file.
    SpooledInput spooled;
    std::optional<std::uint64_t> size;
    if (options.repair > 0) {
      size = layout_size(sources[i].input, shown_input, reader, spooled, false);
      if (!size) {
        drop_text(destination);
        return ended(kIncomplete);
      }
    }
    // The repair data's scratch files, made before the output, so that a folder for temporary
    // files that cannot have them leaves no output behind; the sections after write them again.
    if (options.repair > 0 && i == 0) {
      if (const int error = scratch.create(); error != 0) {
        say(shown_input + ": a scratch file for the repair data: " + tools::reason(error));
        return ended(kIncomplete);
      }
    }
    if (i == 0) {
      if (!open_destination(destination, target, true, options.force)) return ended(kIncomplete);
      if (prologue && failed(destination, destination.output.units().write(*prologue)))
        return ended(kIncomplete);
    } else if (!options.check && failed(destination, destination.output.units().write(vimbro::kLineEnd))) {
      // Two classic sections are parted by a line end, as the end marker has none; a trailer
      // has its own (in a script too: shell_separator()).
      return ended(kIncomplete);
    }
    vimbro::EncodeOptions envelope;
    envelope.check = options.check;
    envelope.section = i + 1;
    envelope.sections = sources.size();
    envelope.sum26 = options.check && options.shell_script;
    envelope.hash26 = envelope.sum26;
    envelope.repair = options.repair;
    envelope.size = size.value_or(0);
    const int status =
        spooled.taken()
            ? encode_section(sources[i], envelope, spooled, destination, progress, scratch, options.verbose)
            : encode_section(sources[i], envelope, reader, destination, progress, scratch, options.verbose);
    if (status != kEncoded) return ended(status);
  }
  if (prologue && failed(destination, destination.output.units().write(shell_epilogue(options.check))))
    return ended(kIncomplete);
  if (commit(destination) != kEncoded) return ended(kIncomplete);
  progress.finish();
  return opened.status;
}

}  // namespace
}  // namespace encode_tool

int main(int argc, char* argv[]) {
  using namespace encode_tool;
  using Action = tools::ScannedCommandLine::Action;
  platform::prepare_process();
  tools::choose_how_names_are_shown();
  if (!tools::kernels_as_asked("vimbro-encode")) return kTrouble;
  const std::vector<std::string> words = platform::command_line_words(argc, argv);
  ParsedCommandLine parsed = parse_command_line(std::vector<std::string_view>(words.begin(), words.end()));
  if (parsed.action != Action::kRun)
    return tools::answer(parsed.action, "vimbro-encode", kUsage, parsed.error);
  platform::remove_file_on_ending_signals();
  if (parsed.options.part_size) return encode_parts(parsed.options);
  return encode(parsed.options);
}
