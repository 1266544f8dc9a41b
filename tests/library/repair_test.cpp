// The repair data: texts of several sizes and amounts, damaged just within what their repair data
// rebuilds (the exact file comes back, with the lines it rebuilt) and just beyond it (nothing is
// rebuilt), for every kind of damage a channel does to lines; and random damage, which never gives
// other bytes than the file's. The capacity rule (testkit/repair_store.h) decides what is within.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "repair_store.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"
#include "vimbro/repair.h"

namespace {

using testkit::Capacity;
using testkit::MemoryStore;

std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A protected text, its lines and where its parts stand among them.
struct Protected {
  std::string bytes;
  vimbro::RepairLayout layout;
  std::vector<std::string> lines;
  std::size_t body = 3;  // the first body line
  std::size_t end_marker = 0;
  std::size_t repair_open = 0;  // the repair data's first envelope line
  std::size_t parity = 0;       // the first parity line

  Protected(std::size_t size, unsigned percent, std::uint32_t seed) : bytes(random_bytes(size, seed)) {
    vimbro::EncodeOptions options;
    options.repair = percent;
    options.size = size;
    const std::string text = *vimbro::encode("photo.jpg", bytes, options);
    lines = split_lines(text);
    layout = vimbro::repair_layout(size, 9, percent);
    end_marker = body + size / vimbro::kLineBytes + 1;
    repair_open = end_marker + 2;
    parity = repair_open + 1 + layout.name_lines + layout.check_lines;
  }
};

struct Outcome {
  vimbro::RepairReport report;
  std::string file;
};

Outcome repair(const std::string& text, std::size_t chunk = 0) {
  MemoryStore store;
  vimbro::Repairer repairer(store.store());
  if (chunk == 0) {
    repairer.feed(text);
  } else {
    for (std::size_t at = 0; at < text.size(); at += chunk)
      repairer.feed(std::string_view(text).substr(at, chunk));
  }
  repairer.finish();
  EXPECT_LE(repairer.reports().size(), 1u);
  // No report: no prelude announced repair data.
  if (repairer.reports().empty()) return {};
  const vimbro::RepairReport& report = repairer.reports()[0];
  return {report, store.file(report.size)};
}

// A kind of damage done to the lines of one slice of the body, at line `at` of it.
enum class Kind { kLose, kDouble, kSwap, kChange, kCut, kJoin };
const char* name_of(Kind kind) {
  constexpr const char* kNames[] = {"lose", "double", "swap", "change", "cut", "join"};
  return kNames[static_cast<int>(kind)];
}

void damage(std::vector<std::string>& lines, std::size_t line, Kind kind) {
  switch (kind) {
    case Kind::kLose:
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
      return;
    case Kind::kDouble:
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), lines[line]);
      return;
    case Kind::kSwap:
      std::swap(lines[line], lines[line + 1]);
      return;
    case Kind::kChange: {
      char& digit = lines[line][lines[line].size() / 2];
      digit = digit == '0' ? '1' : '0';
      return;
    }
    case Kind::kCut: {
      const std::string rest = lines[line].substr(lines[line].size() / 2);
      lines[line].resize(lines[line].size() / 2);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line) + 1, rest);
      return;
    }
    case Kind::kJoin:
      lines[line] += lines[line + 1];
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line) + 1);
      return;
  }
}

// Damage of one kind in as many slices of the body as the repair data still rebuilds (just
// within), and the text with the damage of one more slice (just beyond); burst: the slices in a
// run from a random one, else spread at random.
struct Damaged {
  std::string within;
  std::string beyond;  // empty when the whole body within the amount is damaged
  std::uint64_t lines_within = 0;
  std::uint64_t slices_within = 0;
};

// The lines that one damage of a kind costs its slice of 16 lines when it is alone there: the
// line lost, changed or cut, both lines joined; none for a line doubled or two swapped, which the
// slice's check puts back in order.
std::uint64_t lines_rebuilt(Kind kind) {
  return kind == Kind::kJoin ? 2 : kind == Kind::kDouble || kind == Kind::kSwap ? 0 : 1;
}

Damaged damaged(const Protected& text, Kind kind, bool burst, std::uint32_t seed) {
  std::mt19937 generator(seed);
  const vimbro::RepairLayout& layout = text.layout;
  // A doubled line costs its slice unless it stands first or last there (the slice then holds
  // as it is, the copy one line too many before or after it): it is doubled inside.
  const bool two_lines = kind == Kind::kSwap || kind == Kind::kJoin;
  const std::uint64_t least = kind == Kind::kDouble ? 3 : two_lines ? 2 : 1;
  std::vector<std::uint64_t> order;
  for (std::uint64_t j = 0; j < layout.slices; ++j)
    if (std::min(layout.lines - j * layout.slice_lines, layout.slice_lines) >= least) order.push_back(j);
  if (burst) {
    std::rotate(
        order.begin(),
        order.begin() + static_cast<std::ptrdiff_t>(generator() % std::max<std::size_t>(order.size(), 1)),
        order.end());
  } else {
    std::shuffle(order.begin(), order.end(), generator);
  }
  Capacity capacity{layout, {}, {}};
  std::vector<std::uint64_t> chosen;
  std::optional<std::uint64_t> extra;
  for (const std::uint64_t j : order) {
    capacity.data_slices.insert(j);
    if (!capacity.within()) {
      extra = j;
      break;
    }
    chosen.push_back(j);
  }
  const auto apply = [&](std::vector<std::uint64_t> slices) {
    std::vector<std::string> lines = text.lines;
    std::sort(slices.rbegin(), slices.rend());
    for (const std::uint64_t j : slices) {
      const std::uint64_t count = std::min(layout.lines - j * layout.slice_lines, layout.slice_lines);
      const std::uint64_t at = kind == Kind::kDouble ? 1 + generator() % (count - 2)
                               : two_lines           ? generator() % (count - 1)
                                                     : generator() % count;
      damage(lines, text.body + j * layout.slice_lines + at, kind);
    }
    return joined(lines);
  };
  Damaged result;
  result.within = apply(chosen);
  result.slices_within = chosen.size();
  for (const std::uint64_t j : chosen)
    result.lines_within += std::min(layout.lines - j * layout.slice_lines, layout.slice_lines);
  if (extra) {
    chosen.push_back(*extra);
    result.beyond = apply(chosen);
  }
  return result;
}

struct Case {
  std::size_t size;
  unsigned percent;
};
constexpr Case kCases[] = {{1, 5},
                           {51, 1},
                           {52, 20},
                           {std::size_t{100} * 1024, 1},
                           {std::size_t{100} * 1024, 5},
                           {std::size_t{100} * 1024, 20}};
constexpr Kind kKinds[] = {Kind::kLose, Kind::kDouble, Kind::kSwap, Kind::kChange, Kind::kCut, Kind::kJoin};

TEST(Repair, LineDamageJustWithinIsRebuiltExactlyAndJustBeyondIsNot) {
  std::uint32_t seed = 1;
  for (const Case& c : kCases) {
    const Protected text(c.size, c.percent, seed);
    for (const Kind kind : kKinds) {
      for (const bool burst : {false, true}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.percent) + " %, " +
                     name_of(kind) + (burst ? ", a burst" : ", spread"));
        const Damaged d = damaged(text, kind, burst, ++seed);
        if (d.lines_within == 0 && d.beyond.empty()) continue;  // no slice takes this damage
        const Outcome within = repair(d.within, seed % 3 == 0 ? 0 : 1 + seed % 700);
        ASSERT_EQ(within.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(within.report);
        EXPECT_EQ(within.file, text.bytes);
        // A body of one full line cut in two pieces of at least 13 digits reads as a text cut at
        // that width, which the channel stage joins back before anything needs rebuilding.
        if (kind == Kind::kCut && c.size == vimbro::kLineBytes && within.report.rebuilt_lines == 0) continue;
        // A damaged slice costs at most its lines, and at least its damaged ones.
        EXPECT_LE(within.report.rebuilt_lines, d.lines_within);
        EXPECT_GE(within.report.rebuilt_lines, d.slices_within * lines_rebuilt(kind));
        if (!d.beyond.empty()) {
          // One slice more than the repair data could take if each cost its slice: rebuilt now
          // that a slice costs its damaged lines (or, in a burst of slices, refused); never other
          // bytes.
          const Outcome beyond = repair(d.beyond);
          if (beyond.report.outcome == vimbro::RepairOutcome::kRebuilt) {
            EXPECT_EQ(beyond.file, text.bytes);
          } else {
            EXPECT_EQ(beyond.report.outcome, vimbro::RepairOutcome::kBeyond)
                << vimbro::describe(beyond.report);
            EXPECT_GT(beyond.report.damaged_lines, beyond.report.capacity == 0 ? 0 : d.lines_within);
          }
        }
      }
    }
  }
}

TEST(Repair, TenMebibytesLoseABurstAndChangeSpreadLines) {
  const Protected text(10 << 20, 5, 7);
  for (const auto& [kind, burst] : {std::pair{Kind::kLose, true}, std::pair{Kind::kChange, false}}) {
    SCOPED_TRACE(name_of(kind));
    const Damaged d = damaged(text, kind, burst, 11);
    const Outcome within = repair(d.within, 65536);
    ASSERT_EQ(within.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(within.report);
    EXPECT_TRUE(within.file == text.bytes);
    // A burst of slices each with a line lost costs them whole; changed lines spread over the text
    // cost one line each.
    EXPECT_EQ(within.report.rebuilt_lines, burst ? d.lines_within : d.slices_within);
    ASSERT_FALSE(d.beyond.empty());
    const Outcome beyond = repair(d.beyond, 65536);
    if (burst) {
      EXPECT_EQ(beyond.report.outcome, vimbro::RepairOutcome::kBeyond);
    } else {
      ASSERT_EQ(beyond.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(beyond.report);
      EXPECT_TRUE(beyond.file == text.bytes);
    }
  }
}

// Damage scattered at random over the body: `changed` lines with a digit changed and `lost`
// lines lost, each in a slice of its own (a slice damaged twice is a slice's cost, as a burst).
std::string scattered(const Protected& text, std::size_t changed, std::size_t lost, std::mt19937& generator) {
  const vimbro::RepairLayout& layout = text.layout;
  std::vector<std::uint64_t> slices(layout.slices);
  std::iota(slices.begin(), slices.end(), 0);
  std::shuffle(slices.begin(), slices.end(), generator);
  slices.resize(std::min<std::size_t>(slices.size(), changed + lost));
  std::vector<std::pair<std::size_t, Kind>> damages;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const std::uint64_t count = std::min(layout.lines - slices[i] * layout.slice_lines, layout.slice_lines);
    damages.emplace_back(text.body + slices[i] * layout.slice_lines + generator() % count,
                         i < changed ? Kind::kChange : Kind::kLose);
  }
  std::sort(damages.rbegin(), damages.rend());
  std::vector<std::string> lines = text.lines;
  for (const auto& [line, kind] : damages) damage(lines, line, kind);
  return joined(lines);
}

// Scattered damage costs about a line for each line damaged, not its slice's 16: 0.25 % of the
// body lines of 2.5 MB at 5 %, half changed and half lost, and 20 lines changed of 100 KiB at 5 %
// (2,008 lines, 16 stripes of 6 or 7 parity lines), are rebuilt exactly; before, each cost its
// slice (16 lines), which is beyond the amount for both. 2.5 MB has the stripes of 10 MB (49,020
// lines in 383 stripes of 128 rows and 6 or 7 parity lines, against 1,607 such stripes), so the
// same share of lines damaged loads each stripe as much; 10 MB (bench/RESULTS.md) takes too long
// under the sanitizers.
TEST(Repair, ScatteredDamageCostsALineForEachLineDamaged) {
  std::mt19937 generator(606);
  const Protected large(2'500'000, 5, 31);
  ASSERT_EQ(large.layout.rows, 128u);
  ASSERT_GT(large.layout.stripes, 16 * vimbro::kRepairSliceLines);
  const std::size_t share = large.layout.lines * 25 / 10000;
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("2.5 MB, trial " + std::to_string(trial));
    const Outcome outcome = repair(scattered(large, share / 2, share - share / 2, generator), 65536);
    ASSERT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(outcome.report);
    EXPECT_TRUE(outcome.file == large.bytes);
    // Each damaged line at least; two neighbouring slices damaged may cost both whole, but far
    // from the 16 lines that each cost before.
    EXPECT_GE(outcome.report.rebuilt_lines, share);
    EXPECT_LT(outcome.report.rebuilt_lines, 4 * share);
  }
  const Protected small(std::size_t{100} * 1024, 5, 32);
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE("100 KiB, trial " + std::to_string(trial));
    const Outcome outcome = repair(scattered(small, 20, 0, generator));
    ASSERT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(outcome.report);
    EXPECT_EQ(outcome.file, small.bytes);
    EXPECT_GE(outcome.report.rebuilt_lines, 20u);
  }
}

// Lines damaged on arrival (a digit outside the alphabet), each in a slice of its own and all in
// the busiest stripe: as many as its parity lines are rebuilt, one more is refused.
TEST(Repair, DamageJustBeyondTheBusiestStripeIsRefused) {
  const Protected text(std::size_t{100} * 1024, 5, 33);
  const vimbro::RepairLayout& layout = text.layout;
  const std::uint64_t parity = layout.parity_rows;  // stripe 0 is among the first, which have the most
  ASSERT_GE(layout.rows, parity + 1);
  for (const std::uint64_t count : {parity, parity + 1}) {
    SCOPED_TRACE(std::to_string(count) + " lines of stripe 0");
    std::vector<std::string> lines = text.lines;
    for (std::uint64_t row = 0; row < count; ++row) lines[text.body + row * layout.stripes][7] = 'z';
    const Outcome outcome = repair(joined(lines));
    if (count == parity) {
      ASSERT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(outcome.report);
      EXPECT_EQ(outcome.file, text.bytes);
      EXPECT_EQ(outcome.report.rebuilt_lines, count);
    } else {
      EXPECT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kBeyond) << vimbro::describe(outcome.report);
      EXPECT_EQ(outcome.report.worst_damage, count);
      EXPECT_EQ(outcome.report.worst_capacity, parity);
    }
  }
}

// The lines around the body, each damaged alone: rebuilt from the repair data, named as sent.
TEST(Repair, HeaderMarkersAndCheckLineAreRebuilt) {
  for (const std::size_t size : {0, 1, 51, 52, 5000}) {
    const Protected text(size, 5, static_cast<std::uint32_t>(size));
    struct Line {
      const char* what;
      std::size_t line;
      bool header;
      bool trailer;
    };
    const Line lines[] = {{"prelude", 0, false, false},
                          {"header", 1, true, false},
                          {"begin line", 2, false, false},
                          {"end marker", text.end_marker, false, false},
                          {"trailer", text.end_marker + 1, false, true},
                          {"repair data's opening", text.repair_open, false, false},
                          {"repair data's closing", text.lines.size() - 1, false, false}};
    for (const Line& line : lines) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + line.what);
      std::vector<std::string> damaged_lines = text.lines;
      damaged_lines[line.line][damaged_lines[line.line].size() / 2] ^= 1;
      const Outcome outcome = repair(joined(damaged_lines));
      // A damaged prelude is damage like any other line: the repair data's envelope lines say
      // all that it said, and its section is read from its line on.
      if (line.line == 0) {
        EXPECT_EQ(outcome.report.first_line, 1u);
      }
      ASSERT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(outcome.report);
      EXPECT_EQ(outcome.file, text.bytes);
      EXPECT_EQ(outcome.report.name, "photo.jpg");
      EXPECT_EQ(outcome.report.header_rebuilt, line.header);
      EXPECT_EQ(outcome.report.trailer_rebuilt, line.trailer);
    }
  }
}

// Damage to the repair data lowers what it rebuilds, and no more: a lost or changed check line
// costs nothing while its slices arrived whole, a lost parity line the stripes of its slice.
TEST(Repair, DamagedRepairDataOnlyLowersWhatItRebuilds) {
  const Protected text(std::size_t{100} * 1024, 20, 3);
  const std::size_t check_line = text.repair_open + 1 + text.layout.name_lines;
  for (const Kind kind : {Kind::kLose, Kind::kChange, Kind::kDouble}) {
    SCOPED_TRACE(name_of(kind));
    std::vector<std::string> lines = text.lines;
    damage(lines, text.parity + 5, kind);
    damage(lines, check_line, kind);
    damage(lines, text.body + 40, kind);  // a body slice, rebuilt from what is left
    const Outcome outcome = repair(joined(lines));
    ASSERT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kRebuilt) << vimbro::describe(outcome.report);
    EXPECT_EQ(outcome.file, text.bytes);
  }
  // With its parity lost, a stripe that lost a line cannot be rebuilt.
  const Protected small(1, 5, 4);
  std::vector<std::string> lines = small.lines;
  damage(lines, small.parity, Kind::kChange);
  damage(lines, small.body, Kind::kChange);
  EXPECT_EQ(repair(joined(lines)).report.outcome, vimbro::RepairOutcome::kBeyond);
}

// Random damage of any kind, anywhere in the text: the exact file, or no file.
TEST(Repair, RandomDamageNeverGivesOtherBytes) {
  std::mt19937 generator(2027);
  const Protected text(20000, 20, 9);
  int rebuilt = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::string> lines = text.lines;
    const int damages = 1 + static_cast<int>(generator() % 3);
    for (int d = 0; d < damages && lines.size() > 2; ++d) {
      const std::size_t line = generator() % (lines.size() - 1);
      damage(lines, line, kKinds[generator() % std::size(kKinds)]);
    }
    const Outcome outcome = repair(joined(lines), 1 + generator() % 5000);
    if (outcome.report.outcome == vimbro::RepairOutcome::kRebuilt) {
      ASSERT_EQ(outcome.file, text.bytes) << "trial " << trial;
      ++rebuilt;
    }
  }
  // Most of these are within the amount: the trials rebuild, not just refuse.
  EXPECT_GT(rebuilt, 200);
}

// A store that fails at its n-th write, for every n: the section ends kStoreFailed, or, when the
// rebuild needed fewer writes, rebuilt exactly.
TEST(Repair, AFailingStoreEndsTheSectionWithoutAFile) {
  const Protected text(5000, 20, 5);
  std::vector<std::string> lines = text.lines;
  damage(lines, text.body + 3, Kind::kLose);
  int failed = 0;
  for (long n = 0; n < 400; ++n) {
    MemoryStore store;
    store.fail_after(n);
    vimbro::Repairer repairer(store.store());
    repairer.feed(joined(lines));
    repairer.finish();
    ASSERT_EQ(repairer.reports().size(), 1u);
    const vimbro::RepairReport& report = repairer.reports()[0];
    if (report.outcome == vimbro::RepairOutcome::kStoreFailed) {
      ++failed;
      continue;
    }
    ASSERT_EQ(report.outcome, vimbro::RepairOutcome::kRebuilt) << n << ": " << vimbro::describe(report);
    EXPECT_EQ(store.file(report.size), text.bytes);
    break;
  }
  EXPECT_GT(failed, 2);
}

// The lines before a section with repair data are counted, not kept: its report numbers its
// lines as they stand in the whole text, whatever the line ends before it, the lines beginning
// with "+" that are no markers, the sections without repair data, and the pieces the text came in.
TEST(Repair, LinesBeforeASectionAreCountedInEveryChunking) {
  const Protected text(3000, 10, 21);
  std::vector<std::string> lines = text.lines;
  damage(lines, text.body + 5, Kind::kLose);
  const std::string section = joined(lines);
  const Outcome alone = repair(section);
  ASSERT_EQ(alone.report.outcome, vimbro::RepairOutcome::kRebuilt);
  const std::string classic = *vimbro::encode("notes.txt", random_bytes(500, 3), vimbro::EncodeOptions{});
  const struct {
    const char* what;
    std::string before;
  } cases[] = {
      {"LF lines", "one\ntwo\n\nfour\n"},
      {"CR LF lines", "one\r\ntwo\r\n\r\n"},
      {"CR lines", "one\rtwo\r\r"},
      {"mixed, a CR LF and a lone CR together", "a\r\r\nb\n\r\nc\r"},
      {"lines beginning with +", "+not a marker\n++\r\n+++ZQ damaged\n+\n"},
      {"a + inside lines", "a+b\r\n0123+\n"},
      {"a line longer than any line of the format", std::string(5000, 'x') + "\n"},
      {"a section without repair data", classic},
      {"a section, then text", classic + "+++ after it\r\nand more\n"},
  };
  for (const auto& item : cases) {
    // Every LF, and every CR that neither an LF nor a CR LF follows, ends a line, as the decoder
    // counts them (a terminal log's CR CR LF is one line end).
    std::size_t before_lines = 0;
    const std::string& b = item.before;
    for (std::size_t i = 0; i < b.size(); ++i)
      before_lines += b[i] == '\n' || (b[i] == '\r' && !(i + 1 < b.size() && b[i + 1] == '\n') &&
                                       !(i + 2 < b.size() && b[i + 1] == '\r' && b[i + 2] == '\n'));
    const std::string whole = item.before + section;
    std::mt19937 generator(before_lines);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                    std::size_t{69}, std::size_t{70}, std::size_t{4096}}) {
      const Outcome outcome = repair(whole, chunk);
      ASSERT_EQ(outcome.report.outcome, vimbro::RepairOutcome::kRebuilt)
          << item.what << ", chunks of " << chunk;
      EXPECT_EQ(outcome.report.first_line, alone.report.first_line + before_lines)
          << item.what << ", chunks of " << chunk;
      EXPECT_EQ(outcome.report.last_line, alone.report.last_line + before_lines)
          << item.what << ", chunks of " << chunk;
      EXPECT_EQ(outcome.report.rebuilt_lines, alone.report.rebuilt_lines) << item.what;
      EXPECT_EQ(outcome.file, text.bytes) << item.what;
    }
    // Random pieces, which split CR LF pairs and lines anywhere.
    MemoryStore store;
    vimbro::Repairer repairer(store.store());
    for (std::size_t at = 0; at < whole.size();) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 300)(generator);
      repairer.feed(std::string_view(whole).substr(at, size));
      at += size;
    }
    repairer.finish();
    ASSERT_EQ(repairer.reports().size(), 1u) << item.what;
    EXPECT_EQ(repairer.reports()[0].first_line, alone.report.first_line + before_lines) << item.what;
    EXPECT_EQ(store.file(repairer.reports()[0].size), text.bytes) << item.what;
  }
}

// The words of a report: the lines as sent, in runs, and the amount.
TEST(Repair, ReportSaysWhatWasRebuilt) {
  vimbro::RepairReport report;
  report.outcome = vimbro::RepairOutcome::kRebuilt;
  report.size = 1048576;
  report.rebuilt = {{1201, 30}, {4877, 1}};
  report.rebuilt_lines = 31;
  report.capacity = 412;
  EXPECT_EQ(vimbro::describe(report),
            "1,048,576 bytes, checked; rebuilt lines 1,201-1,230 and 4,877 from the repair data (31 of 412 "
            "lines that it can rebuild)");
  report.outcome = vimbro::RepairOutcome::kBeyond;
  report.damaged_lines = 500;
  report.worst_damage = 5;
  report.worst_capacity = 4;
  EXPECT_EQ(
      vimbro::describe(report),
      "500 lines lost or damaged, where the repair data rebuilds 412 spread over the text, 5 of them in one "
      "stripe, whose parity rebuilds 4; nothing written");
}

// A text with repair data decodes as any other when nothing was damaged; the repair data's lines
// are text outside sections to the decoder.
TEST(Repair, AnUndamagedProtectedTextDecodesAsItIs) {
  const Protected text(std::size_t{100} * 1024, 5, 8);
  const vimbro::DecodedText decoded = vimbro::decode(joined(text.lines));
  ASSERT_TRUE(decoded.faults.empty());
  ASSERT_EQ(decoded.sections.size(), 1u);
  EXPECT_EQ(decoded.sections[0].bytes, text.bytes);
  EXPECT_EQ(decoded.sections[0].check, vimbro::SectionCheck::kChecked);
}

}  // namespace
