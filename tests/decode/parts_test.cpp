// Parts through the tools: vimbro-encode --part-size splits a file into texts no larger than the
// size given, at and around its limits; vimbro-decode joins them from any inputs in any order,
// names the parts missing, rebuilds lost ones from the parity within what it rebuilds, and never
// writes a file that is not whole; --no-join gives the pieces that cat joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decode_run.h"

namespace decode_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// A part's number as its name writes it: three digits at least.
std::string number(std::size_t part) {
  std::string digits = std::to_string(part);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// photo.jpg of size bytes split into parts with the arguments given, in folder parts/.
struct Split {
  TempDir folder;
  std::string bytes;
  std::vector<std::string> parts;  // the part files' names, in order
  testkit::RunResult encoded;

  Split(std::size_t size, std::vector<std::string> arguments) : bytes(testkit::random_bytes(size, 9)) {
    write_file(folder.path("photo.jpg"), bytes);
    testkit::make_folder(folder.path("parts"));
    arguments.insert(arguments.end(), {"-o", "parts", "photo.jpg"});
    encoded = encode_in(folder, arguments);
    parts = files_in(folder.path("parts"));
  }
  std::vector<std::string> paths(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back("parts/" + name);
    return paths;
  }
  // The part files but those numbered in lost (from 1), shuffled.
  std::vector<std::string> without(const std::vector<std::size_t>& lost, unsigned seed = 1) const {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (std::find(lost.begin(), lost.end(), i + 1) == lost.end()) kept.push_back(parts[i]);
    std::shuffle(kept.begin(), kept.end(), std::mt19937(seed));
    return paths(kept);
  }
  std::string joined_text() const {
    std::string text;
    for (const std::string& part : parts) text += read_file(folder.path("parts/" + part));
    return text;
  }
};

TEST(Parts, SplitAtAndAroundTheLimitsAndJoinedInAnyOrder) {
  struct Case {
    std::size_t size;
    std::string part_size;
    std::string repair;
    std::size_t parts;  // 0: more than one, as many as fit
  };
  // The least size for photo.jpg with a one-line piece is what the refusal below names; these
  // sizes are at and around the places where a piece gains a line.
  for (const Case& c : {Case{0, "400", "", 1}, Case{1, "400", "", 1}, Case{51 * 40, "2k", "", 0},
                        Case{51 * 40, "4k", "", 1}, Case{100000, "2000", "", 0}, Case{100000, "4k", "20", 0},
                        Case{100000, "1M", "20", 1}, Case{51 * 300, "1000", "10", 0}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, --part-size=" << c.part_size << " -r " << c.repair);
    std::vector<std::string> arguments = {"--part-size=" + c.part_size};
    if (!c.repair.empty()) arguments.insert(arguments.end(), {"-r", c.repair});
    const Split split(c.size, arguments);
    ASSERT_EQ(split.encoded.status, 0) << split.encoded.err;
    if (c.parts != 0) {
      EXPECT_EQ(split.parts.size(), c.parts);
    } else {
      EXPECT_GT(split.parts.size(), 1u);
    }
    const std::uint64_t limit = std::stoull(c.part_size) * (c.part_size.ends_with('k')   ? 1024
                                                            : c.part_size.ends_with('M') ? 1 << 20
                                                                                         : 1);
    for (std::size_t i = 0; i < split.parts.size(); ++i) {
      EXPECT_EQ(split.parts[i], "photo.jpg." + number(i + 1) + ".vim");
      EXPECT_LE(read_file(split.folder.path("parts/" + split.parts[i])).size(), limit) << split.parts[i];
    }
    testkit::remove_file(split.folder.path("photo.jpg"));
    const testkit::RunResult joined = decode_in(split.folder, split.without({}));
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err, "");
    EXPECT_EQ(read_file(split.folder.path("photo.jpg")), split.bytes);
    // All in one stream, to standard output.
    write_file(split.folder.path("all.vim"), split.joined_text());
    const testkit::RunResult streamed =
        decode_in(split.folder, {"-o", "-"}, {.stdin_path = split.folder.path("all.vim")});
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out, split.bytes);
  }
}

TEST(Parts, TheLeastSizeIsNamedAndTaken) {
  const Split refused(5000, {"--part-size=100"});
  EXPECT_EQ(refused.encoded.status, 2);
  const std::string& err = refused.encoded.err;
  const std::string prefix = "vimbro-encode: --part-size=100 is too small for photo.jpg: a part of it needs ";
  ASSERT_EQ(err.substr(0, prefix.size()), prefix) << err;
  const std::string least = err.substr(prefix.size(), err.find(' ', prefix.size()) - prefix.size());
  EXPECT_TRUE(refused.parts.empty());
  const Split taken(5000, {"--part-size=" + least});
  EXPECT_EQ(taken.encoded.status, 0) << taken.encoded.err;
  EXPECT_EQ(taken.parts.size(), 99u);  // a line a piece
  const Split one_less(5000, {"--part-size=" + std::to_string(std::stoul(least) - 1)});
  EXPECT_EQ(one_less.encoded.status, 2);
}

TEST(Parts, MissingPartsAreNamedAndNothingIsWritten) {
  const Split split(100000, {"--part-size=4k"});
  ASSERT_EQ(split.parts.size(), 37u);
  testkit::remove_file(split.folder.path("photo.jpg"));
  const testkit::RunResult one = decode_in(split.folder, split.without({3}));
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "vimbro-decode: photo.jpg: part 3 of 37 missing; nothing written\n");
  const testkit::RunResult two = decode_in(split.folder, split.without({3, 7}));
  EXPECT_EQ(two.err, "vimbro-decode: photo.jpg: parts 3 and 7 of 37 missing; nothing written\n");
  EXPECT_EQ(files_in(split.folder.path()), (std::vector<std::string>{"parts"}));
  // -c lists the parts found, then what is missing.
  const testkit::RunResult listed =
      decode_in(split.folder, {"-c", "parts/photo.jpg.001.vim", "parts/photo.jpg.037.vim"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.out,
            "photo.jpg.001: 2,754 bytes, checked, part 1 of 37\nphoto.jpg.037: 856 bytes, checked, part 37 "
            "of 37\n");
  EXPECT_EQ(listed.err, "vimbro-decode: photo.jpg: parts 2-36 of 37 missing\n");
}

// -c names how many more parts could be lost; losing that many of any is rebuilt, and all of
// them but a few is beyond the parity.
TEST(Parts, LostPartsAreRebuiltFromTheParityWithinWhatItRebuilds) {
  const Split split(100000, {"--part-size=4k", "-r", "20"});
  ASSERT_EQ(split.encoded.status, 0) << split.encoded.err;
  const std::size_t count = split.parts.size();
  testkit::remove_file(split.folder.path("photo.jpg"));
  std::vector<std::string> all = split.without({});
  all.insert(all.begin(), "-c");
  const testkit::RunResult listed = decode_in(split.folder, all);
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::string whole = "photo.jpg: 100,000 bytes, checked, " + std::to_string(count) + " parts joined; ";
  const std::size_t at = listed.out.find(whole);
  ASSERT_NE(at, std::string::npos) << listed.out;
  const std::size_t spare = std::stoul(listed.out.substr(at + whole.size()));
  EXPECT_GE(spare, count * 20 / 120);
  std::vector<std::size_t> lost;
  for (std::size_t i = 0; i < spare; ++i) lost.push_back(1 + i * 5 % count);
  std::sort(lost.begin(), lost.end());
  const testkit::RunResult rebuilt = decode_in(split.folder, split.without(lost, 4));
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(read_file(split.folder.path("photo.jpg")), split.bytes);
  EXPECT_NE(rebuilt.err.find("rebuilt from the parity"), std::string::npos) << rebuilt.err;
  testkit::remove_file(split.folder.path("photo.jpg"));
  const testkit::RunResult beyond =
      decode_in(split.folder, split.without({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.err, "vimbro-decode: photo.jpg: parts 1-12 of " + std::to_string(count) +
                            " missing, more than the parity that arrived rebuilds; nothing written\n");
  EXPECT_EQ(files_in(split.folder.path()), (std::vector<std::string>{"parts"}));
}

TEST(Parts, ADamagedPartIsToldOrRebuilt) {
  for (const bool parity : {false, true}) {
    std::vector<std::string> arguments = {"--part-size=4k"};
    if (parity) arguments.insert(arguments.end(), {"-r", "20"});
    const Split split(30000, arguments);
    testkit::remove_file(split.folder.path("photo.jpg"));
    std::string third = read_file(split.folder.path("parts/" + split.parts[2]));
    const std::size_t body = third.find("+++ZQBegin+++\r\n") + 15;
    third[body + 3] = third[body + 3] == '0' ? '1' : '0';
    write_file(split.folder.path("parts/" + split.parts[2]), third);
    const testkit::RunResult result = decode_in(split.folder, split.without({}));
    if (parity) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(read_file(split.folder.path("photo.jpg")), split.bytes);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find("parts/photo.jpg.003.vim:"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("photo.jpg: part 3 of " + std::to_string(split.parts.size()) + " missing"),
                std::string::npos)
          << result.err;
      EXPECT_FALSE(testkit::exists(split.folder.path("photo.jpg")));
    }
  }
}

TEST(Parts, TwoFilesInterleavedInOneStreamAndAnotherFileUnderTheSameName) {
  const Split a(20000, {"--part-size=3000", "-r", "10"});
  const Split b(9000, {"--part-size=3000"});
  std::string stream;
  for (std::size_t i = 0; i < std::max(a.parts.size(), b.parts.size()); ++i) {
    if (i < b.parts.size()) stream += read_file(b.folder.path("parts/" + b.parts[b.parts.size() - 1 - i]));
    if (i < a.parts.size()) stream += read_file(a.folder.path("parts/" + a.parts[i]));
  }
  TempDir folder;
  write_file(folder.path("mixed.vim"), stream);
  // Both are photo.jpg: the first one joined is written, the other one is not that file.
  const testkit::RunResult result = decode_in(folder, {"mixed.vim"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("photo.jpg was written from mixed.vim:"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(folder.path("photo.jpg")), b.bytes);
  // Two names: two files.
  const testkit::RunResult renamed =
      encode_in(a.folder, {"--part-size=3000", "-n", "other.bin", "-o", "-", "photo.jpg"});
  write_file(folder.path("two.vim"), stream + renamed.out);
  testkit::remove_file(folder.path("photo.jpg"));
  const testkit::RunResult two = decode_in(folder, {"-f", "two.vim"});
  EXPECT_EQ(two.status, 1);  // the other photo.jpg, again
  EXPECT_EQ(read_file(folder.path("other.bin")), a.bytes);
}

TEST(Parts, NoJoinGivesThePiecesThatCatJoins) {
  const Split split(20000, {"--part-size=3000", "-r", "10"});
  TempDir pieces;
  std::vector<std::string> arguments = {"--no-join"};
  for (const std::string& part : split.parts) arguments.push_back(split.folder.path("parts/" + part));
  const testkit::RunResult result = decode_in(pieces, arguments);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string joined;
  for (std::size_t i = 1; i <= split.parts.size(); ++i) {
    joined += read_file(pieces.path("photo.jpg." + number(i)));
  }
  EXPECT_EQ(joined, split.bytes);
}

TEST(Parts, TheEncoderRefusesWhatItCannotDoAndReplacesOnlyWithForce) {
  const Split split(20000, {"--part-size=3000"});
  struct Refusal {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {{"--part-size=3000", "--sh", "photo.jpg"},
            2,
            "--sh does not take parts: a script rebuilds its files from one text; leave out --part-size"},
           {{"--part-size=3000", "--no-check", "photo.jpg"}, 2, "--part-size needs the envelope"},
           {{"--part-size=3000", "photo.jpg", "photo.jpg"}, 2, "--part-size takes one file, but 2 are given"},
           {{"--part-size=3x", "photo.jpg"}, 2, "--part-size takes a size in bytes"},
           {{"--part-size=3000", "-o", "photo.jpg", "photo.jpg"}, 2, "photo.jpg: no such folder"},
           {{"--part-size=3000", "-o", "parts", "photo.jpg"},
            1,
            "parts/photo.jpg.001.vim exists; not replaced"}}) {
    const testkit::RunResult result = encode_in(split.folder, r.arguments);
    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_NE(result.err.find(r.err), std::string::npos) << result.err;
  }
  // Nothing was written over the parts; -f writes them again, the same.
  const std::string first = split.joined_text();
  EXPECT_EQ(encode_in(split.folder, {"--part-size=3000", "-f", "-o", "parts", "photo.jpg"}).status, 0);
  EXPECT_EQ(split.joined_text(), first);
  // A stream gives the same parts as the file; -o - writes them one after another.
  const testkit::RunResult streamed =
      encode_in(split.folder, {"--part-size=3000", "-n", "photo.jpg", "-o", "-"},
                {.stdin_path = split.folder.path("photo.jpg")});
  EXPECT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_EQ(streamed.out, first);
}

}  // namespace
}  // namespace decode_test
