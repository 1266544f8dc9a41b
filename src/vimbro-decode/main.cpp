// vimbro-decode: turns the sections of vimbro-encoded text back into the original files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "block_reader.h"
#include "kernel_check.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "progress.h"
#include "run.h"
#include "shown_names.h"
#include "vimbro/names.h"

namespace decode_tool {
namespace {

// What keeps the run from starting: a stream output that is one of the inputs, which would read
// back what it writes, or -c's answers going to a standard output that was closed. "" if nothing.
std::string refusal(const Options& options) {
  if (options.check && platform::standard_descriptor_closed(1))
    return "standard output: " + tools::reason(EBADF);
  if (!options.output || !platform::is_stream(*options.output)) return "";
  for (const std::string& input : options.inputs) {
    if (platform::same_regular_file(input, *options.output))
      return tools::shown_name(input) + ": input file is output file";
  }
  return "";
}

int decode(const Options& options) {
  // -C's folder is looked at before any input is read: a run that could write nothing is a
  // usage error, as a missing input would be.
  if (options.directory) {
    if (const int error = platform::writable_folder(*options.directory); error != 0) {
      say("-C " + tools::shown_name(*options.directory) + ": " + tools::reason(error));
      return kTrouble;
    }
  }
  if (std::string problem = refusal(options); !problem.empty()) {
    say(problem);
    return kSectionFailed;
  }
  tools::Progress progress(options.progress, "vimbro-decode",
                           options.progress ? tools::total_size(options.inputs) : std::nullopt);
  // Each input in turn, as if on its own command line; the status is the worst of them.
  Run run(options, progress);
  int status = run.decode();
  if (options.check && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    if (errno == EPIPE) platform::end_as_broken_pipe();
    say("standard output: " + tools::reason(errno));
    status = std::max(status, kSectionFailed);
  }
  progress.finish();
  return status;
}

}  // namespace
}  // namespace decode_tool

int main(int argc, char* argv[]) {
  using namespace decode_tool;
  using Action = tools::ScannedCommandLine::Action;
  platform::prepare_process();
  tools::choose_how_names_are_shown();
  if (!tools::kernels_as_asked("vimbro-decode")) return kTrouble;
  const std::vector<std::string> words = platform::command_line_words(argc, argv);
  ParsedCommandLine parsed = parse_command_line(std::vector<std::string_view>(words.begin(), words.end()));
  if (parsed.action != Action::kRun)
    return tools::answer(parsed.action, "vimbro-decode", kUsage, parsed.error);
  platform::remove_file_on_ending_signals();
  return decode(parsed.options);
}
