// How far a long run is, on standard error (--progress): the bytes done, of how many when the
// input's size is known, the percent and the rate. On a terminal one line is redrawn in place;
// elsewhere plain lines are written; either way a last line at the end.
//
// When not enabled, every call returns at once: a run without --progress pays one test per
// block. The clock is read once every kBlocksPerCheck calls of advance(), never per byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

class Progress {
 public:
  static constexpr unsigned kBlocksPerCheck = 4;
  // The least time between two reports: on a terminal, and in a log, which keeps every line.
  static constexpr std::chrono::milliseconds kTerminalInterval{200};
  static constexpr std::chrono::milliseconds kLogInterval{1000};

  // program names the lines; total is the bytes the run will read, when known.
  Progress(bool enabled, std::string program, std::optional<std::uint64_t> total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // bytes more were read.
  void advance(std::size_t bytes) {
    if (!enabled_) return;
    done_ += bytes;
    if (++blocks_ % kBlocksPerCheck == 0) check_clock();
  }
  // The last line, once the run has succeeded.
  void finish();

 private:
  void check_clock();
  void report(bool last);

  bool enabled_;
  bool terminal_ = false;
  std::string program_;
  std::optional<std::uint64_t> total_;
  std::uint64_t done_ = 0;
  unsigned blocks_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_report_;
  std::size_t drawn_ = 0;  // the length of the line drawn on the terminal
};

// The sum of the sizes of the regular files among inputs ("-": standard input); nothing when
// one of them is not a regular file, whose size cannot be known before it is read.
std::optional<std::uint64_t> total_size(const std::vector<std::string>& inputs);

}  // namespace tools
