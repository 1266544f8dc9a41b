// Helpers for running vimbro-decode (and vimbro, to make its input) in a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "run.h"
#include "tempdir.h"

namespace decode_test {

inline testkit::RunResult decode_in(const testkit::TempDir& folder, std::vector<std::string> arguments,
                                    testkit::RunOptions options = {}) {
  arguments.insert(arguments.begin(), VIMBRO_DECODE_BINARY);
  options.directory = folder.path();
  return testkit::run(arguments, options);
}

// Encodes folder/name with the real vimbro into folder/encoded and returns the encoded text.
inline std::string encode_with_vimbro(const testkit::TempDir& folder, const std::string& name,
                                      const std::string& encoded = "encoded.txt") {
  testkit::run({VIMBRO_BINARY, name, encoded}, {.directory = folder.path()});
  return testkit::read_file(folder.path(encoded));
}

}  // namespace decode_test
