// The parts written in two passes over the file: the first for the plan (the whole file's check
// value and parity, which every part announces), the second for the parts' texts, each piece
// checked against the first pass before its part is kept. A stream is read whole into a scratch
// file first, so that it can be read twice.
#include "parts_writing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "block_reader.h"
#include "numbers.h"
#include "platform/files.h"
#include "progress.h"
#include "section_writing.h"
#include "shown_names.h"
#include "spooled_input.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"
#include "vimbro/join.h"
#include "vimbro/names.h"
#include "vimbro/parts.h"

namespace encode_tool {

namespace {

// The input in blocks, from the file or from its scratch copy, handed out size bytes at a time.
class PieceReader {
 public:
  PieceReader(tools::BlockReader& file, SpooledInput& spooled) : file_(file), spooled_(spooled) {}
  // Up to size bytes; fewer only at the end of the input or after an error.
  std::string_view take(std::uint64_t size) {
    if (rest_.empty()) rest_ = spooled_.taken() ? spooled_.next() : file_.next();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, rest_.size()));
    const std::string_view piece = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return piece;
  }
  int error() const { return spooled_.taken() ? spooled_.error() : file_.error(); }

 private:
  tools::BlockReader& file_;
  SpooledInput& spooled_;
  std::string_view rest_;
};

// Encodes bytes (all of them given by next, then empty) under name into the destination, and
// ends the text only when whole() says the bytes were all there (it tells why not).
template <typename Next, typename Whole>
int write_section(const std::string& name, const vimbro::EncodeOptions& options, Next next, Whole whole,
                  Destination& destination) {
  std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create(name, options);
  switch (write_text(*encoder, next, whole, destination)) {
    case TextEnd::kWritten:
      return kEncoded;
    case TextEnd::kNotWhole:
      drop_text(destination);
      return kIncomplete;
    case TextEnd::kWriteFailed:
    case TextEnd::kStoreFailed:  // (a part has no repair data of its own, and so no store)
    case TextEnd::kRefused:
      break;
  }
  return kIncomplete;
}

std::string part_file(const std::string& folder, const std::string& header_name) {
  // The header's last component: the name a decoder writes the piece under.
  std::string file = vimbro::local_name(header_name).value_or(header_name) + ".vim";
  if (folder.empty() || folder == ".") return file;
  return folder.ends_with('/') ? folder + file : folder + "/" + file;
}

}  // namespace

int encode_parts(const Options& options) {
  const Source& source = options.sources.front();
  const std::string shown_input = shown(source.input, "standard input");
  const bool to_stream = options.output && *options.output == "-";
  const std::string folder = options.output.value_or(".");
  if (!to_stream && !platform::is_folder(folder)) {
    say(tools::shown_name(folder) +
        ": no such folder; with --part-size, -o names a folder or - for standard output");
    return kTrouble;
  }
  // A stream that is the input would be read back, in the second pass, as it is written.
  if (to_stream && platform::same_regular_file(source.input, "-")) {
    say(shown_input + ": input file is output file");
    return kIncomplete;
  }
  tools::BlockReader reader;
  if (const int error = reader.open(source.input); error != 0) {
    say(shown_input + ": " + tools::reason(error));
    return kTrouble;
  }
  SpooledInput spooled;
  const std::optional<std::uint64_t> size = layout_size(source.input, shown_input, reader, spooled, true);
  if (!size) return kIncomplete;
  std::optional<vimbro::PartsPlan> plan =
      vimbro::PartsPlan::create(source.name, *size, *options.part_size, options.repair);
  if (!plan) {
    say("--part-size=" + tools::grouped(*options.part_size) + " is too small for " +
        tools::shown_name(source.name) + ": a part of it needs " +
        tools::bytes(vimbro::PartsPlan::least_part_size(source.name.size(), *size, options.repair)) +
        " of text at least");
    return kTrouble;
  }
  tools::Progress progress(options.progress, "vimbro-encode", 2 * *size);
  // The first pass: the plan.
  {
    PieceReader first(reader, spooled);
    for (std::string_view block = first.take(*size); !block.empty(); block = first.take(*size)) {
      progress.advance(block.size());
      plan->add(block.data(), block.size());
    }
    if (first.error() != 0) {
      say(shown_input + ": " + tools::reason(first.error()));
      return kIncomplete;
    }
    if (!plan->close()) {
      say(shown_input + ": file changed size while it was read; no parts written");
      return kIncomplete;
    }
  }
  std::vector<std::string> files;
  for (std::uint64_t i = 1; i <= plan->parts() && !to_stream; ++i)
    files.push_back(part_file(folder, plan->piece_name(i)));
  // No part replaces a file unless asked: all are looked at before the first is written.
  for (const std::string& file : files) {
    if (!options.force && platform::exists(file)) {
      say(tools::describe_opening({tools::Opening::Outcome::kExists, 0}, tools::shown_name(file)) +
          "; no parts written");
      return kIncomplete;
    }
  }
  // The second pass: the parts.
  if (spooled.taken()) {
    spooled.rewind();
  } else if (const int error = reader.open(source.input); error != 0) {
    say(shown_input + ": " + tools::reason(error));
    return kIncomplete;
  }
  PieceReader second(reader, spooled);
  // A part's file that is the input would replace it with its own text, -f or not.
  for (const std::string& file : files) {
    if (!to_stream && platform::same_regular_file(source.input, file)) {
      say(shown_input + ": input file is output file");
      return kIncomplete;
    }
  }
  Destination destination{{}, "standard output"};
  if (to_stream && !open_destination(destination, "-", true, false)) return kIncomplete;
  for (std::uint64_t i = 1; i <= plan->parts(); ++i) {
    if (!to_stream) {
      destination.shown = tools::shown_name(files[i - 1]);
      if (!open_destination(destination, files[i - 1], false, options.force)) return kIncomplete;
    }
    std::uint64_t left = plan->piece_size(i);
    const int status = write_section(
        plan->piece_name(i), plan->piece_options(i),
        [&]() -> std::string_view {
          const std::string_view block = left == 0 ? std::string_view() : second.take(left);
          left -= block.size();
          plan->reread(block.data(), block.size());
          progress.advance(block.size());
          return block;
        },
        [&] {
          if (second.error() == 0 && left == 0 && plan->reread_matches(i)) return true;
          say(shown_input +
              (second.error() != 0 ? ": " + tools::reason(second.error())
                                   : std::string(": file changed while it was read")) +
              "; part " + tools::grouped(i) + " and those after it not written");
          return false;
        },
        destination);
    if (status != kEncoded) return status;
    if (plan->has_parity(i)) {
      std::string_view parity = plan->parity_bytes(i);
      const int parity_status = write_section(
          plan->parity_name(i), plan->parity_options(i),
          [&parity]() { return std::exchange(parity, std::string_view()); }, [] { return true; },
          destination);
      if (parity_status != kEncoded) return parity_status;
    }
    if (!to_stream && commit(destination) != kEncoded) return kIncomplete;
    if (options.verbose)
      say((to_stream ? "standard output" : destination.shown) + ": part " + tools::grouped(i) + " of " +
          tools::grouped(plan->parts()) + ", " + tools::bytes(plan->piece_size(i)) + " of " +
          tools::shown_name(source.name) + (plan->has_parity(i) ? ", with parity" : ""));
  }
  if (to_stream && commit(destination) != kEncoded) return kIncomplete;
  progress.finish();
  return kEncoded;
}

}  // namespace encode_tool
