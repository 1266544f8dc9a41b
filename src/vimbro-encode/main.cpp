// vimbro-encode: encodes a file or a stream as vimbro text, in large blocks and constant memory.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "input.h"
#include "kernel_check.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "vimbro/encoder.h"
#include "vimbro/names.h"

namespace encode_tool {
namespace {

constexpr int kEncoded = 0;
constexpr int kIncomplete = 1;
constexpr int kTrouble = 2;

// A body line with its CR LF. A slice of input for (to_unit / kLineSize + 1) lines writes at most
// one line more than that (the start of a line kept from before): within the output's slack.
constexpr std::size_t kLineSize = vimbro::kLineDigits + 2;
static_assert(2 * kLineSize + vimbro::kLineDigits + 16 <= tools::Output::kSlack);

void say(const std::string& message) { tools::say("vimbro-encode", message); }

std::string shown(const std::string& name, const char* stream_name) {
  return name == "-" ? stream_name : vimbro::printable(name);
}

int encode(const Options& options) {
  tools::BlockReader reader;
  const std::string shown_input = shown(options.input, "standard input");
  if (int error = reader.open(options.input); error != 0) {
    say(shown_input + ": " + tools::reason(error));
    return kTrouble;
  }
  tools::Output output;
  const std::string destination = options.output.value_or("-");
  const std::string shown_output = shown(destination, "standard output");
  if (std::string problem = tools::open_destination(output, destination, shown_output, true, options.force);
      !problem.empty()) {
    say(problem);
    return kIncomplete;
  }

  vimbro::Encoder encoder(options.name);
  auto failed = [&](int error) {
    if (error == 0) return false;
    say(shown_output + ": " + tools::reason(error));
    output.abandon();
    return true;
  };
  std::string header(encoder.encode_size(0), '\0');
  encoder.encode(nullptr, 0, header.data());
  if (failed(output.write(header))) return kIncomplete;
  for (;;) {
    std::string_view block = reader.next();
    if (block.empty()) break;
    // The text goes straight into the output's buffer, in slices that just complete its unit.
    while (!block.empty()) {
      const std::size_t slice =
          std::min(block.size(), (output.to_unit() / kLineSize + 1) * vimbro::kLineBytes);
      if (failed(output.advance(encoder.encode(block.data(), slice, output.space())))) return kIncomplete;
      block.remove_prefix(slice);
    }
  }
  if (reader.error() != 0) {
    say(shown_input + ": " + tools::reason(reader.error()));
    // The lines already encoded stay on a stream, but no end marker follows them; a file is
    // dropped.
    if (output.streaming()) output.flush();
    output.abandon();
    return kIncomplete;
  }
  if (failed(output.advance(encoder.finish(output.space())))) return kIncomplete;
  if (int error = output.commit(); error != 0) {
    say(shown_output + ": " + tools::commit_failure(error));
    return kIncomplete;
  }
  return kEncoded;
}

}  // namespace
}  // namespace encode_tool

int main(int argc, char* argv[]) {
  using namespace encode_tool;
  using Action = tools::ScannedCommandLine::Action;
  tools::prepare_process();
  if (!tools::kernels_as_asked("vimbro-encode")) return kTrouble;
  const std::vector<std::string> words = tools::arguments(argc, argv);
  ParsedCommandLine parsed = parse_command_line(std::vector<std::string_view>(words.begin(), words.end()));
  if (parsed.action != Action::kRun)
    return tools::answer(parsed.action, "vimbro-encode", kUsage, parsed.error);
  tools::remove_temporary_on_signals();
  return encode(parsed.options);
}
