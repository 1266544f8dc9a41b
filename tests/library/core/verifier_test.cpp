// The places of a run's sections: gaps and missing ends are faults, copies and quoted parts of a
// whole run are not, whatever the numbers.
#include "decode/verifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using vimbro::detail::SectionRun;

// The faults that preludes of (section, sections) give, one at each line from 1, and the end.
std::vector<std::string> faults_of(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& places) {
  SectionRun run;
  std::vector<std::string> found;
  std::size_t line = 0;
  const auto add = [&found](const vimbro::Fault& fault) {
    found.push_back(std::to_string(fault.line) + ": " + std::to_string(fault.first_missing) + "-" +
                    std::to_string(fault.last_missing) + "/" + std::to_string(fault.section_count));
  };
  for (const auto& [section, sections] : places) {
    const SectionRun::Faults faults = run.prelude(section, sections, ++line);
    for (std::size_t i = 0; i < faults.count; ++i) add(faults.faults[i]);
  }
  if (std::optional<vimbro::Fault> fault = run.end(line + 1)) add(*fault);
  return found;
}

TEST(SectionRun, GapsAndEndsAreFaultsCopiesAreNot) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  struct Case {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {{{1, 1}}, {}},
      {{{1, 3}, {2, 3}, {3, 3}}, {}},
      {{{1, 3}, {2, 3}}, {"3: 3-3/3"}},                          // cut before the last
      {{{1, 3}, {3, 3}}, {"2: 2-2/3"}},                          // the middle lost
      {{{2, 5}, {5, 5}}, {"1: 1-1/5", "2: 3-4/5"}},              // the first and two more lost
      {{{1, 3}, {2, 3}, {2, 3}, {3, 3}}, {}},                    // a section given twice
      {{{1, 2}, {2, 2}, {2, 2}}, {}},                            // a quoted part of a whole run
      {{{1, 2}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}, {"2: 2-2/2"}},  // another run after an unfinished one
      {{{1, 1}, {1, 1}, {1, 1}}, {}},                            // cat a.vim a.vim a.vim
      {{{kMax, kMax}}, {"1: 1-18446744073709551614/18446744073709551615"}},
      {{{kMax - 1, kMax}, {kMax, kMax}}, {"1: 1-18446744073709551613/18446744073709551615"}},
      {{{1, kMax}}, {"2: 2-18446744073709551615/18446744073709551615"}},
  };
  for (const Case& c : cases) EXPECT_EQ(faults_of(c.places), c.faults) << c.places.size();
}

}  // namespace
