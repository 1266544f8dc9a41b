// Parts: a file split by the plan at sizes at and around its limits, the parts joined in any
// order and chunking, copies taken once, missing parts named, lost or damaged parts rebuilt from
// the parity just within what it rebuilds and refused beyond, and sections that do not fit
// never written over the parts taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder_text.h"
#include "part_texts.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/join.h"
#include "vimbro/parts.h"

namespace {

using testkit::join_texts;
using testkit::Joined;
using testkit::part_texts;
using testkit::random_bytes;
using vimbro::JoinOutcome;
using vimbro::PartTaken;

// Each text of parts, with the numbers of those to drop left out.
std::vector<std::string> without(const std::vector<std::string>& texts,
                                 const std::vector<std::size_t>& lost) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (std::find(lost.begin(), lost.end(), i + 1) == lost.end()) kept.push_back(texts[i]);
  return kept;
}

TEST(PartsPlan, EveryPartFitsItsSizeAtAndAroundTheLimits) {
  struct Case {
    std::size_t file_size;
    unsigned percent;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{51, 0}, Case{52, 0}, Case{5000, 0}, Case{5000, 10},
                       Case{51 * 40, 20}, Case{100000, 5}}) {
    SCOPED_TRACE(testing::Message() << c.file_size << " bytes at " << c.percent << "%");
    const std::string bytes = random_bytes(c.file_size, 7);
    const std::uint64_t least = vimbro::PartsPlan::least_part_size(9, c.file_size, c.percent);
    ASSERT_GT(least, 0u);
    EXPECT_FALSE(vimbro::PartsPlan::create("photo.jpg", c.file_size, least - 1, c.percent));
    for (const std::uint64_t size :
         {least, least + 1, least + 69, least + 70, least * 3, std::uint64_t{1} << 20}) {
      std::optional<vimbro::PartsPlan> plan =
          vimbro::PartsPlan::create("photo.jpg", c.file_size, size, c.percent);
      ASSERT_TRUE(plan) << size;
      EXPECT_EQ(plan->piece_bytes() % vimbro::kLineBytes, 0u);
      const std::vector<std::string> texts = part_texts("photo.jpg", bytes, size, c.percent);
      ASSERT_EQ(texts.size(), plan->parts());
      std::string pieces;
      for (std::uint64_t i = 1; i <= plan->parts(); ++i) {
        EXPECT_LE(texts[i - 1].size(), size) << "part " << i << " of a size of " << size;
        pieces += testkit::decoder_text(texts[i - 1]).sections.at(0).bytes;
      }
      // What a reader that knows nothing of parts writes, joined by cat.
      EXPECT_EQ(pieces, bytes);
      // One more line a piece would not have fitted: the plan takes as many as fit.
      if (plan->parts() > 1 && c.percent == 0) {
        const std::size_t longest =
            std::max_element(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
              return a.size() < b.size();
            })->size();
        // (Another line may also lengthen the numbers of the envelope by a digit or three.)
        EXPECT_GT(longest + vimbro::kLineDigits + 2 + 3, size) << "a piece could hold another line";
      }
    }
  }
}

TEST(PartsPlan, NamesAndPlacesOfItsParts) {
  const std::string bytes = random_bytes(51 * 1000, 3);
  std::optional<vimbro::PartsPlan> plan = vimbro::PartsPlan::create("photo.jpg", bytes.size(), 400, 0);
  ASSERT_TRUE(plan);
  ASSERT_GE(plan->parts(), 1000u);  // four digits
  EXPECT_EQ(plan->piece_name(1), "photo.jpg.0001");
  EXPECT_EQ(plan->piece_name(plan->parts()), "photo.jpg." + std::to_string(plan->parts()));
  std::optional<vimbro::PartsPlan> few = vimbro::PartsPlan::create("photo.jpg", bytes.size(), 100000, 10);
  ASSERT_TRUE(few);
  EXPECT_EQ(few->piece_name(1), "photo.jpg.001");
  EXPECT_EQ(few->parity_name(1), "photo.jpg.001.parity");
  EXPECT_EQ(vimbro::joined_name("photo.jpg.001.parity", few->parity_options(1).part), "photo.jpg");
  EXPECT_EQ(vimbro::joined_name("photo.jpg.002", few->piece_options(1).part), std::nullopt);
  EXPECT_EQ(vimbro::joined_name(".001", few->piece_options(1).part), std::nullopt);
  // A plan refuses what no text can carry.
  EXPECT_FALSE(vimbro::PartsPlan::create("", 10, 100000, 0));
  EXPECT_FALSE(vimbro::PartsPlan::create("a", 10, 100000, 101));
  // More bytes or fewer than the plan's size: no part can be made.
  std::optional<vimbro::PartsPlan> short_file = vimbro::PartsPlan::create("a", 10, 100000, 0);
  short_file->add("123456789", 9);
  EXPECT_FALSE(short_file->close());
  std::optional<vimbro::PartsPlan> long_file = vimbro::PartsPlan::create("a", 10, 100000, 0);
  long_file->add("12345678901", 11);
  EXPECT_FALSE(long_file->close());
}

// A prelude that names the most parts costs the joiner a bit a part, and one past the most is no
// part; a file that would need more parts than that is refused a size that makes them.
TEST(Joiner, TheMostPartsAreBoundedAndCheap) {
  testkit::MemoryJoinStore memory;
  vimbro::PartPlace place{
      1, vimbro::kMaxParts, false, 0, vimbro::kLineBytes, vimbro::kMaxParts * vimbro::kLineBytes, {}, 0};
  ASSERT_TRUE(vimbro::is_part_place(place));
  vimbro::Joiner joiner("f.bin", place, memory.store());
  EXPECT_EQ(joiner.missing().size(), vimbro::kMaxParts);
  const vimbro::JoinReport report = joiner.finish();
  EXPECT_EQ(report.outcome, JoinOutcome::kMissing);
  EXPECT_EQ(vimbro::describe(report), "parts 1-1048576 of 1048576 missing");
  place.parts = vimbro::kMaxParts + 1;
  place.file_size += vimbro::kLineBytes;
  EXPECT_FALSE(vimbro::is_part_place(place));
  const std::uint64_t size = (vimbro::kMaxParts + 1) * vimbro::kLineBytes;
  const std::uint64_t least = vimbro::PartsPlan::least_part_size(5, size, 0);
  EXPECT_GT(least, vimbro::PartsPlan::least_part_size(5, vimbro::kMaxParts * vimbro::kLineBytes, 0) + 60);
  EXPECT_FALSE(vimbro::PartsPlan::create("f.bin", size, least - 1, 0));
  std::optional<vimbro::PartsPlan> plan = vimbro::PartsPlan::create("f.bin", size, least, 0);
  ASSERT_TRUE(plan);
  EXPECT_LE(plan->parts(), vimbro::kMaxParts);
}

TEST(Joiner, PartsInAnyOrderAndChunkingWithCopiesTakenOnce) {
  std::mt19937 generator(11);
  for (const std::size_t size : {0, 1, 51 * 24, 51 * 24 + 1, 20000}) {
    SCOPED_TRACE(size);
    const std::string bytes = random_bytes(size, static_cast<std::uint32_t>(size));
    const std::vector<std::string> texts = part_texts("f.bin", bytes, 700, 0);
    ASSERT_FALSE(texts.empty());
    for (int trial = 0; trial < 5; ++trial) {
      std::vector<std::string> order = texts;
      order.push_back(texts[generator() % texts.size()]);  // one given twice
      std::shuffle(order.begin(), order.end(), generator);
      const Joined joined = join_texts(order, 1 + generator() % 300);
      ASSERT_EQ(joined.files.size(), 1u);
      EXPECT_EQ(joined.files[0].report.outcome, JoinOutcome::kWhole);
      EXPECT_EQ(joined.files[0].bytes, bytes);
      EXPECT_EQ(std::count(joined.taken.begin(), joined.taken.end(), PartTaken::kCopy), 1);
      EXPECT_EQ(joined.faults, 0u);
    }
  }
}

TEST(Joiner, MissingPartsAreNamedWithoutParity) {
  const std::string bytes = random_bytes(12 * 51 * 6, 5);
  const std::vector<std::string> texts = part_texts("photo.jpg", bytes, 900, 0);
  const std::size_t n = texts.size();
  ASSERT_GE(n, 8u);
  for (const std::vector<std::size_t>& lost : {std::vector<std::size_t>{3}, {3, 7}, {1, n}, {4, 5, 6}}) {
    const Joined joined = join_texts(without(texts, lost));
    ASSERT_EQ(joined.files.size(), 1u);
    const vimbro::JoinReport& report = joined.files[0].report;
    EXPECT_EQ(report.outcome, JoinOutcome::kMissing);
    EXPECT_EQ(report.missing, std::vector<std::uint64_t>(lost.begin(), lost.end()));
    EXPECT_TRUE(joined.files[0].bytes.empty());
  }
  const Joined two = join_texts(without(texts, {3, 7}));
  EXPECT_EQ(vimbro::describe(two.files[0].report), "parts 3 and 7 of " + std::to_string(n) + " missing");
  EXPECT_EQ(vimbro::describe_parts({3, 4, 5, 9, 12}), "parts 3-5, 9 and 12");
}

// The parity rebuilds any `spare` parts that the report of the whole join names, and says no
// more than that: losing them gives the file, losing all of them and a few more gives nothing.
TEST(Joiner, LostPartsRebuiltWithinTheSpareTheReportNames) {
  std::mt19937 generator(21);
  struct Case {
    std::size_t size;
    std::uint64_t part_size;
    unsigned percent;
  };
  for (const Case c : {Case{12 * 1000, 1800, 20}, Case{100000, 4000, 10}, Case{100000, 2000, 5},
                       Case{300000, 60000, 50}, Case{51 * 30, 1000, 100}, Case{1000000, 2100, 10}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes in parts of " << c.part_size << " at " << c.percent
                                    << "%");
    const std::string bytes = random_bytes(c.size, static_cast<std::uint32_t>(c.size + c.percent));
    const std::vector<std::string> texts = part_texts("f.bin", bytes, c.part_size, c.percent);
    const Joined all = join_texts(texts);
    ASSERT_EQ(all.files.at(0).report.outcome, JoinOutcome::kWhole);
    const std::uint64_t spare = all.files[0].report.spare;
    ASSERT_GE(spare, 1u) << texts.size() << " parts";
    // About n * P / (100 + P) for groups of n parts (255 at the most): the rule the README gives,
    // rounded down, and a part less where the stripes' parity shards differ by one.
    const std::size_t group = texts.size() / ((texts.size() + 254) / 255);
    EXPECT_GE(spare + 1, group * c.percent / (100 + c.percent)) << texts.size() << " parts";
    for (int trial = 0; trial < 8; ++trial) {
      std::vector<std::size_t> numbers(texts.size());
      for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = i + 1;
      std::shuffle(numbers.begin(), numbers.end(), generator);
      std::vector<std::size_t> lost(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(spare));
      std::sort(lost.begin(), lost.end());
      std::vector<std::string> kept = without(texts, lost);
      std::shuffle(kept.begin(), kept.end(), generator);
      const Joined joined = join_texts(kept, 1 + generator() % 5000);
      ASSERT_EQ(joined.files.size(), 1u);
      EXPECT_EQ(joined.files[0].report.outcome, JoinOutcome::kRebuilt);
      EXPECT_EQ(joined.files[0].bytes, bytes);
      EXPECT_EQ(joined.files[0].report.missing, std::vector<std::uint64_t>(lost.begin(), lost.end()));
    }
    // Every part but one lost is beyond any parity of less than 100 %... and the file is never
    // given.
    const Joined beyond = join_texts({texts[0]});
    if (texts.size() > 2) {
      EXPECT_EQ(beyond.files.at(0).report.outcome, JoinOutcome::kBeyond);
      EXPECT_TRUE(beyond.files[0].bytes.empty());
    }
  }
}

TEST(Joiner, ADamagedPartCountsAsLost) {
  const std::string bytes = random_bytes(30000, 9);
  for (const unsigned percent : {0u, 20u}) {
    std::vector<std::string> texts = part_texts("f.bin", bytes, 3000, percent);
    ASSERT_GT(texts.size(), 3u);
    // A changed digit in a body line of part 3: its trailer's check fails.
    std::string& third = texts[2];
    const std::size_t body = third.find("+++ZQBegin+++\r\n") + 15;
    third[body + 10] = third[body + 10] == '0' ? '1' : '0';
    const Joined joined = join_texts(texts);
    ASSERT_EQ(joined.files.size(), 1u);
    EXPECT_GE(joined.faults, 1u);
    EXPECT_EQ(joined.files[0].report.missing, std::vector<std::uint64_t>{3});
    EXPECT_EQ(joined.files[0].report.outcome, percent == 0 ? JoinOutcome::kMissing : JoinOutcome::kRebuilt);
    if (percent > 0) {
      EXPECT_EQ(joined.files[0].bytes, bytes);
    }
  }
}

TEST(Joiner, TwoFilesInterleavedAndAnotherFileOfTheSameName) {
  const std::string a = random_bytes(8000, 1);
  const std::string b = random_bytes(9000, 2);
  const std::vector<std::string> parts_a = part_texts("a.bin", a, 1500, 10);
  const std::vector<std::string> parts_b = part_texts("b.bin", b, 1500, 0);
  std::vector<std::string> interleaved;
  for (std::size_t i = 0; i < std::max(parts_a.size(), parts_b.size()); ++i) {
    if (i < parts_b.size()) interleaved.push_back(parts_b[parts_b.size() - 1 - i]);
    if (i < parts_a.size()) interleaved.push_back(parts_a[i]);
  }
  const Joined joined = join_texts(interleaved);
  ASSERT_EQ(joined.files.size(), 2u);
  EXPECT_EQ(joined.files[0].bytes, b);
  EXPECT_EQ(joined.files[1].bytes, a);
  // Parts of another file under the same name are another join, never mixed into the first.
  const std::string other = random_bytes(8000, 3);
  const std::vector<std::string> parts_other = part_texts("a.bin", other, 1500, 10);
  std::vector<std::string> mixed = {parts_a[0], parts_other[1], parts_a[1], parts_other[0]};
  const Joined two = join_texts(mixed);
  ASSERT_EQ(two.files.size(), 2u);
  for (const auto& file : two.files) {
    EXPECT_NE(file.report.outcome, JoinOutcome::kWhole);
    EXPECT_TRUE(file.bytes.empty());
  }
}

// A section whose prelude puts it where its part does not stand is no part, and one that says
// it is longer is not taken: the part taken before it keeps its bytes.
TEST(Joiner, SectionsThatDoNotFitAreNotTakenNorWritten) {
  const std::string bytes = random_bytes(51 * 40, 4);
  std::optional<vimbro::PartsPlan> plan = vimbro::PartsPlan::create("f.bin", bytes.size(), 1200, 0);
  ASSERT_TRUE(plan);
  plan->add(bytes.data(), bytes.size());
  ASSERT_TRUE(plan->close());
  ASSERT_GE(plan->parts(), 3u);
  const std::vector<std::string> texts = part_texts("f.bin", bytes, 1200, 0);
  vimbro::EncodeOptions misplaced = plan->piece_options(2);
  misplaced.part.offset = 0;
  EXPECT_FALSE(vimbro::encode(plan->piece_name(2), bytes.substr(0, 51), misplaced));
  // Part 1 with part 2's bytes and one line more, part 2 with other bytes: neither counts.
  const std::string too_long = bytes.substr(plan->piece_offset(2), plan->piece_size(2) + 51);
  std::string other = bytes.substr(plan->piece_offset(2), plan->piece_size(2));
  other[7] = static_cast<char>(other[7] ^ 1);
  std::vector<std::string> order = {texts[1],
                                    *vimbro::encode(plan->piece_name(1), too_long, plan->piece_options(1)),
                                    *vimbro::encode(plan->piece_name(2), other, plan->piece_options(2))};
  for (std::size_t i = 0; i < texts.size(); ++i) order.push_back(texts[i]);
  const Joined joined = join_texts(order);
  ASSERT_EQ(joined.files.size(), 1u);
  ASSERT_GE(joined.taken.size(), 3u);
  EXPECT_EQ(joined.taken[0], PartTaken::kTaken);
  EXPECT_EQ(joined.taken[1], PartTaken::kMisfit);
  EXPECT_EQ(joined.taken[2], PartTaken::kConflict);
  EXPECT_EQ(joined.files[0].report.outcome, JoinOutcome::kWhole);
  EXPECT_EQ(joined.files[0].bytes, bytes);
}

TEST(Joiner, AStoreThatFailsNeverGivesOtherBytes) {
  const std::string bytes = random_bytes(6000, 8);
  const std::vector<std::string> texts = part_texts("f.bin", bytes, 1500, 20);
  for (int fail_at = 0; fail_at < 40; ++fail_at) {
    // Part 1 lost: a rebuild too.
    const Joined joined = join_texts(without(texts, {1}), 1 << 20, fail_at);
    ASSERT_EQ(joined.files.size(), 1u);
    const vimbro::JoinReport& report = joined.files[0].report;
    if (report.outcome == JoinOutcome::kRebuilt) {
      EXPECT_EQ(joined.files[0].bytes, bytes) << fail_at;
    } else {
      EXPECT_EQ(report.outcome, JoinOutcome::kStoreFailed) << fail_at;
    }
  }
}

}  // namespace
