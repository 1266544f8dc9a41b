// Helpers for running the vimbro program in a temporary folder and for its expected console text.
#pragma once

#include <string>
#include <vector>

#include "run.h"
#include "tempdir.h"

namespace vimbro_test {

// The banner that every run prints first.
inline const std::string kBanner =
    "\r\nVIMBRO - Binary to Text File Encoder\r\nVersion 2.0\r\n\r\n"
    "Provided as is, without warranty of any kind.\r\n";

// Banner and echo, up to the cursor of the line after the echo.
inline std::string opening(const std::string& echo) { return kBanner + "\r\n" + echo + "\r\n"; }

inline const std::string kUsage =
    "\r\n\r\nUsage: VIMBRO InputFile.ext OutputFile.ext\r\n\r\n"
    "Where InputFile.ext = Name of file to be encoded and \r\n"
    "      OutPutFile.ext = name of encoded file to create\r\n";

// A failure message as it follows the echo.
inline std::string failure(const std::string& message) { return "\r\n\r\n" + message + "\r\n"; }

inline std::vector<std::string> command(std::vector<std::string> words) {
  words.insert(words.begin(), VIMBRO_BINARY);
  return words;
}

// Runs vimbro with words in folder.
inline testkit::RunResult run_in(const testkit::TempDir& folder, std::vector<std::string> words,
                                 testkit::RunOptions options = {}) {
  options.directory = folder.path();
  return testkit::run(command(std::move(words)), options);
}

}  // namespace vimbro_test
