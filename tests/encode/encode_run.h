// Helpers for running vimbro-encode, and vimbro for the text it must match, in a folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "run.h"
#include "tempdir.h"

namespace encode_test {

inline testkit::RunResult encode_in(const testkit::TempDir& folder, std::vector<std::string> arguments,
                                    testkit::RunOptions options = {}) {
  return testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, std::move(arguments), std::move(options));
}

// What vimbro writes for folder/name.
inline std::string vimbro_text(const testkit::TempDir& folder, const std::string& name) {
  testkit::run({VIMBRO_BINARY, name, "by-vimbro.txt"}, {.directory = folder.path()});
  std::string text = testkit::read_file(folder.path("by-vimbro.txt"));
  testkit::remove_file(folder.path("by-vimbro.txt"));
  return text;
}

// Runs a shell command line in folder, with the tools' paths in $ENCODE and $DECODE.
inline testkit::RunResult shell_in(const testkit::TempDir& folder, const std::string& script) {
  return testkit::run(
      {"bash", "-c", "ENCODE=\"$0\" DECODE=\"$1\"; " + script, VIMBRO_ENCODE_BINARY, VIMBRO_DECODE_BINARY},
      {.directory = folder.path()});
}

}  // namespace encode_test
