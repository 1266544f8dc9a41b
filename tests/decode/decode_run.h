// Helpers for running vimbro-decode (and vimbro or vimbro-encode, to make its input) in a temporary
// folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "run.h"
#include "tempdir.h"

namespace decode_test {

inline testkit::RunResult decode_in(const testkit::TempDir& folder, std::vector<std::string> arguments,
                                    testkit::RunOptions options = {}) {
  return testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, std::move(arguments), std::move(options));
}

inline testkit::RunResult encode_in(const testkit::TempDir& folder, std::vector<std::string> arguments,
                                    testkit::RunOptions options = {}) {
  return testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, std::move(arguments), std::move(options));
}

// Encodes folder/name with the real vimbro into folder/encoded and returns the encoded text.
inline std::string encode_with_vimbro(const testkit::TempDir& folder, const std::string& name,
                                      const std::string& encoded = "encoded.txt") {
  testkit::run({VIMBRO_BINARY, name, encoded}, {.directory = folder.path()});
  return testkit::read_file(folder.path(encoded));
}

}  // namespace decode_test
