// Progress lines: formatting and pacing.
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "messages.h"
#include "numbers.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tools {

Progress::Progress(bool enabled, std::string program, std::optional<std::uint64_t> total)
    : enabled_(enabled), program_(std::move(program)), total_(total) {
  if (!enabled_) return;
  terminal_ = platform::error_is_terminal();
  // Both start at the same moment, so the first report waits a full interval and a short run shows
  // only its last line.
  started_ = last_report_ = std::chrono::steady_clock::now();
}

void Progress::check_clock() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_report_ < (terminal_ ? kTerminalInterval : kLogInterval)) return;
  last_report_ = now;
  report(false);
}

void Progress::finish() {
  if (!enabled_) return;
  report(true);
  // A second finish() or a later advance() then does nothing, so the last line is written once.
  enabled_ = false;
}

void Progress::report(bool last) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const double mib_per_second = seconds > 0 ? static_cast<double>(done_) / seconds / (1024.0 * 1024.0) : 0.0;
  char line[160];
  int length;
  if (total_) {
    // A total of 0 counts as complete, which also avoids dividing by zero. The division rounds
    // down: 2 of 3 bytes give 66.
    const std::uint64_t percent = *total_ == 0 ? 100 : done_ * 100 / *total_;
    length = std::snprintf(line, sizeof line, "%s: %s of %s (%llu%%) in %.1f s, %.1f MiB/s", program_.c_str(),
                           grouped(done_).c_str(), bytes(*total_).c_str(),
                           static_cast<unsigned long long>(percent), seconds, mib_per_second);
  } else {
    length = std::snprintf(line, sizeof line, "%s: %s in %.1f s, %.1f MiB/s", program_.c_str(),
                           bytes(done_).c_str(), seconds, mib_per_second);
  }
  if (length < 0) return;
  // snprintf returns the length the whole text needed, even when it was cut: 200 becomes 159 here,
  // so that only characters present in the array are copied.
  const std::size_t width = std::min(static_cast<std::size_t>(length), sizeof line - 1);
  std::string text;
  if (terminal_) {
    // Redrawn over the line before, which blanks clear where it was longer.
    text.append("\r").append(line, width);
    // After a line of 60 characters, one of 57 gets three blanks.
    if (drawn_ > width) text.append(drawn_ - width, ' ');
    drawn_ = width;
    if (last) text += "\n";
    // While the line is open, say() begins its message on a new line instead of running on after
    // the progress text.
    set_line_open(!last);
  } else {
    text.append(line, width).append("\n");
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::optional<std::uint64_t> total_size(const std::vector<std::string>& inputs) {
  std::uint64_t total = 0;
  for (const std::string& input : inputs) {
    const std::optional<std::uint64_t> size = platform::regular_file_size(input);
    if (!size) return std::nullopt;
    total += *size;
  }
  // No inputs at all give 0, not nothing.
  return total;
}

}  // namespace tools
