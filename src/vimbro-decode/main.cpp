// vimbro-decode: turns the sections of vimbro-encoded text back into the original files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "input.h"
#include "kernel_check.h"
#include "messages.h"
#include "options.h"
#include "run.h"
#include "vimbro/names.h"

int main(int argc, char* argv[]) {
  using namespace decode_tool;
  using Action = tools::ScannedCommandLine::Action;
  tools::prepare_process();
  if (!tools::kernels_as_asked("vimbro-decode")) return kTrouble;
  const std::vector<std::string> words = tools::arguments(argc, argv);
  ParsedCommandLine parsed = parse_command_line(std::vector<std::string_view>(words.begin(), words.end()));
  if (parsed.action != Action::kRun)
    return tools::answer(parsed.action, "vimbro-decode", kUsage, parsed.error);
  tools::remove_temporary_on_signals();

  // Each input in turn, as if on its own command line; the status is the worst of them.
  int status = kAllDecoded;
  std::size_t sections_started = 0;
  for (const std::string& input : parsed.options.inputs) {
    tools::BlockReader reader;
    if (int error = reader.open(input); error != 0) {
      say(vimbro::printable(input) + ": " + tools::reason(error));
      status = std::max(status, kTrouble);
      continue;
    }
    Run run(parsed.options, input, sections_started);
    status = std::max(status, run.decode(reader));
  }
  if (parsed.options.check && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    say("standard output: " + tools::reason(errno));
    status = std::max(status, kSectionFailed);
  }
  return status;
}
