// A repair's report in the words of -c and of the tools' messages.
#include <string>

#include "vimbro/repair.h"

namespace vimbro {

namespace {

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t value) {
  // Built a character at a time: g++ 12 warns wrongly of an overlap in std::string::insert here.
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: "1234567" gets one
    // at i = 1 (six left) and i = 4 (three left). The i > 0 test keeps "123" from becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string lines_word(std::uint64_t count) { return count == 1 ? "line" : "lines"; }

// The most runs of lines named; the others are counted.
constexpr std::size_t kRunsNamed = 10;

// "1,201-1,230 and 4,877", "3, 9 and 12-14", "3, 9, ... 40 and 25 more runs".
std::string runs(const std::vector<LineRun>& runs) {
  std::string text;
  // Eleven runs are all named, as cutting there would leave "1 more runs"; from twelve on, ten are
  // named and at least two counted, so the plural below holds.
  const std::size_t named = runs.size() > kRunsNamed + 1 ? kRunsNamed : runs.size();
  for (std::size_t i = 0; i < named; ++i) {
    // Compared with all the runs, not the named ones: in a cut list the commas go on, and the "
    // and " comes with the count at the end.
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += grouped(runs[i].first);
    if (runs[i].count > 1) {
      text += '-';
      // The last line is inclusive: first 1201 with count 30 ends at 1,230.
      text += grouped(runs[i].first + runs[i].count - 1);
    }
  }
  if (named < runs.size()) text += " and " + grouped(runs.size() - named) + " more runs";
  return text;
}

}  // namespace

// The text is a fragment with no final period, to stand inside a longer message.
std::string describe(const RepairReport& report) {
  switch (report.outcome) {
    case RepairOutcome::kRebuilt: {
      std::string text = grouped(report.size);
      text += report.size == 1 ? " byte, checked; " : " bytes, checked; ";
      std::string what;
      if (report.header_rebuilt) what = "the header line";
      if (report.trailer_rebuilt) what += what.empty() ? "the check line" : " and the check line";
      // Without this test an empty list would leave "lines " with no numbers after it.
      if (!report.rebuilt.empty()) {
        if (!what.empty()) what += ", ";
        what += lines_word(report.rebuilt_lines) + " " + runs(report.rebuilt);
      }
      text += what.empty() ? "lines put back in place" : "rebuilt " + what;
      text += " from the repair data (";
      text += grouped(report.rebuilt_lines);
      text += " of ";
      text += grouped(report.capacity);
      text += " lines that it can rebuild)";
      return text;
    }
    case RepairOutcome::kBeyond: {
      std::string text = grouped(report.damaged_lines) + " " + lines_word(report.damaged_lines) +
                         " lost or damaged, where the repair data rebuilds " + grouped(report.capacity) +
                         " spread over the text";
      // The total can be within the capacity and the rebuild still fail: with 20 lines damaged of
      // 100 allowed, one stripe may have lost 12 where its parity rebuilds 10.
      if (report.worst_damage > report.worst_capacity)
        text += ", " + grouped(report.worst_damage) + " of them in one stripe, whose parity rebuilds " +
                grouped(report.worst_capacity);
      return text + "; nothing written";
    }
    case RepairOutcome::kNoRepairData:
      return "its repair data (or the header name it carries) was lost or damaged; nothing written";
    case RepairOutcome::kWrongCheck:
      return "the lines put back and rebuilt from the repair data fail the check value; nothing written";
    case RepairOutcome::kStoreFailed:
      return "the rebuild could not keep its lines; nothing written";
  }
  return "";
}

}  // namespace vimbro
