// A join's report in the words of -c and of the tools' messages.
#include <string>

#include "vimbro/join.h"

namespace vimbro {

namespace {

// The most runs of parts named; the others are counted.
constexpr std::size_t kRunsNamed = 10;

// A clause to append to a sentence, hence the leading semicolon; empty for a join with percent 0.
// A spare of 0 is still told, as "0 more parts".
std::string spare_words(const JoinReport& report) {
  if (report.percent == 0) return {};
  return "; " + std::to_string(report.spare) + (report.spare == 1 ? " more part" : " more parts") +
         " could be lost";
}

}  // namespace

std::string describe_parts(const std::vector<std::uint64_t>& list) {
  // Runs of consecutive numbers: "3-5".
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  // Only the latest run can grow, so the list should ascend without duplicates: 1, 3, 4, 5 gives
  // the runs 1-1 and 3-5, told as "parts 1 and 3-5".
  for (const std::uint64_t part : list) {
    if (!runs.empty() && runs.back().second + 1 == part)
      runs.back().second = part;
    else
      runs.emplace_back(part, part);
  }
  std::string text = list.size() == 1 ? "part " : "parts ";
  // Eleven runs are still all named; from twelve on, ten are named and at least two counted, so
  // the plural "more runs" always fits.
  const std::size_t named = runs.size() > kRunsNamed + 1 ? kRunsNamed : runs.size();
  for (std::size_t i = 0; i < named; ++i) {
    // Compared with all the runs, not the named ones: in a shortened list the "and" belongs to the
    // count at the end.
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += std::to_string(runs[i].first);
    if (runs[i].second != runs[i].first) {
      text += '-';
      text += std::to_string(runs[i].second);
    }
  }
  if (named < runs.size()) text += " and " + std::to_string(runs.size() - named) + " more runs";
  return text;
}

std::string describe(const JoinReport& report) {
  const std::string of = " of " + std::to_string(report.parts);
  switch (report.outcome) {
    case JoinOutcome::kWhole:
      return std::to_string(report.parts) + (report.parts == 1 ? " part joined" : " parts joined") +
             spare_words(report);
    case JoinOutcome::kRebuilt:
      // The missing list still holds the parts that were rebuilt: with 3 and 4 of 10 lost, "8 of
      // 10 parts joined, parts 3-4 rebuilt from the parity".
      return std::to_string(report.parts - report.missing.size()) + of + " parts joined, " +
             describe_parts(report.missing) + " rebuilt from the parity" + spare_words(report);
    case JoinOutcome::kMissing:
      return describe_parts(report.missing) + of + " missing";
    case JoinOutcome::kBeyond:
      return describe_parts(report.missing) + of + " missing, more than the parity that arrived rebuilds";
    case JoinOutcome::kWrongCheck:
      return "the parts joined fail the file's check value";
    case JoinOutcome::kStoreFailed:
      return "the parts could not be kept";
  }
  return {};
}

}  // namespace vimbro
