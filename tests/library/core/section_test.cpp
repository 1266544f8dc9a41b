// The section reader: good sections, every check with its line number, and the tail groups.
#include "decode/section.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernels/kernels.h"
#include "reference.h"
#include "tempdir.h"

namespace vimbro::detail {
namespace {

struct Outcome {
  std::vector<std::string> names;    // every section started
  std::vector<std::string> decoded;  // the bytes of every section that ended well
  std::vector<Fault> faults;
};

// Feeds the whole text and collects what the reader made of it, a line's bytes at a time.
Outcome read_all(const std::string& text) {
  SectionDecoder reader;
  Outcome outcome;
  std::string current;
  char out[kLineBytes];
  reader.feed(text);
  reader.finish();
  for (Event event; (event = reader.next(out, sizeof out)).kind != EventKind::kFinished;) {
    EXPECT_NE(event.kind, EventKind::kNeedInput);
    if (event.kind == EventKind::kNeedInput) break;
    if (event.kind == EventKind::kBytes) current.append(out, event.size);
    if (event.kind == EventKind::kFault) outcome.faults.push_back(event.fault);
    if (event.kind == EventKind::kSectionStart) {
      outcome.names.emplace_back(reader.name());
      current.clear();
    }
    if (event.kind == EventKind::kSectionEnd) outcome.decoded.push_back(current);
  }
  return outcome;
}

std::string section(const std::string& name, const std::string& body) {
  return "+++ZQFile: " + name + "\n+++ZQBegin+++\n" + body + "+++ZQEnd+++\n";
}

TEST(SectionDecoder, DecodesWhatTheEncoderWritesForEverySizeAroundALine) {
  for (std::size_t n = 0; n <= 160; ++n) {
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 100);
    Outcome outcome =
        read_all("mail header\r\n\r\n" + testkit::reference_encoding("f.bin", bytes) + "\r\n-- \r\nsig");
    ASSERT_TRUE(outcome.faults.empty()) << n << ": " << describe(outcome.faults[0]);
    ASSERT_EQ(outcome.decoded, std::vector<std::string>{bytes}) << n;
    EXPECT_EQ(outcome.names, std::vector<std::string>{"f.bin"});
  }
}

TEST(SectionDecoder, IgnoresTrailingBlanksAndLinesOutsideSections) {
  Outcome outcome = read_all("noise\n+++ZQFile: a b \t\n+++ZQBegin+++ \nHF9S6AU\t \n+++ZQEnd+++  \nafter\n" +
                             section("second", "1Q\n"));
  EXPECT_TRUE(outcome.faults.empty());
  EXPECT_EQ(outcome.names, (std::vector<std::string>{"a b", "second"}));
  EXPECT_EQ(outcome.decoded, (std::vector<std::string>{"abcde", "a"}));
  // An empty name loses the header's blank with the trailing blanks.
  outcome =
      read_all("+++ZQFile: \n+++ZQBegin+++\n1Q\n+++ZQEnd+++\n+++ZQFile:\n+++ZQBegin+++\n\n+++ZQEnd+++\n");
  EXPECT_TRUE(outcome.faults.empty());
  EXPECT_EQ(outcome.names, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(outcome.decoded, (std::vector<std::string>{"a", ""}));
}

TEST(SectionDecoder, EveryCheckWithItsLine) {
  const std::string full(68, 'H');
  struct Case {
    std::string text;
    Problem problem;
    std::size_t line;
    std::size_t detail;
  };
  const Case cases[] = {
      {section("x", "HF9S6A!\n"), Problem::kBadCharacter, 3, 7},
      {section("x", full + "\nHp9S\n"), Problem::kBadCharacter, 4, 2},
      {section("x", std::string(67, 'H') + "~\n\n"), Problem::kBadCharacter, 3, 68},
      {section("x", "HF9S\n" + full + "\n\n"), Problem::kBadLineLength, 3, 4},
      {section("x", full + "H\n\n"), Problem::kBadLineLength, 3, 69},
      {section("x", "HF9S6\n"), Problem::kBadLastLine, 3, 5},
      {section("x", full + "\n"), Problem::kBadLastLine, 3, 68},
      {section("x", "4o\n"), Problem::kBadTail, 3, 2},
      {section("x", "HF9S@oo\n"), Problem::kBadTail, 3, 7},
      {"+++ZQFile: x\nbody\n", Problem::kNoBegin, 1, 0},
      {"text\n+++ZQFile: x\n", Problem::kNoBegin, 2, 0},
      {"+++ZQFile: x\n+++ZQBegin+++\n" + full + "\n", Problem::kCutShort, 3, 0},
      {"+++ZQFile: x\n+++ZQBegin+++\nHF9S\n", Problem::kCutShort, 3, 0},
      {"+++ZQFile: x\n+++ZQBegin+++\n+++ZQEnd+++\n", Problem::kNoBody, 3, 0},
      {"just text\nno section\n", Problem::kNoSection, 0, 0},
      {"", Problem::kNoSection, 0, 0},
  };
  for (const Case& c : cases) {
    Outcome outcome = read_all(c.text);
    ASSERT_EQ(outcome.faults.size(), 1u) << c.text;
    EXPECT_EQ(outcome.faults[0].problem, c.problem) << c.text;
    EXPECT_EQ(outcome.faults[0].line, c.line) << c.text;
    EXPECT_EQ(outcome.faults[0].detail, c.detail) << c.text;
    EXPECT_TRUE(outcome.decoded.empty()) << c.text;
  }
}

TEST(SectionDecoder, ADamagedSectionDoesNotHideTheNextOne) {
  // Cut short by the next header, and a header without its begin line before another.
  Outcome outcome = read_all("+++ZQFile: cut\n+++ZQBegin+++\nHF9S\n" + std::string("+++ZQFile: lost\n") +
                             section("good", "65R\n") + section("bad", "4o\n") + section("last", "\n"));
  ASSERT_EQ(outcome.faults.size(), 3u);
  EXPECT_EQ(outcome.faults[0].problem, Problem::kHeaderInSection);
  EXPECT_EQ(outcome.faults[0].line, 4u);
  EXPECT_EQ(outcome.faults[1].problem, Problem::kNoBegin);
  EXPECT_EQ(outcome.faults[1].line, 4u);
  EXPECT_EQ(outcome.faults[2].problem, Problem::kBadTail);
  EXPECT_EQ(outcome.names, (std::vector<std::string>{"cut", "lost", "good", "bad", "last"}));
  EXPECT_EQ(outcome.decoded, (std::vector<std::string>{"ab", ""}));
}

TEST(SectionDecoder, ACutLineIsReportedInsideASectionAndIgnoredOutside) {
  // Lines longer than the reader keeps: outside a section, as a header, and in a body.
  const std::string more(kMaxLine, 'x');
  const std::string text = "very long mail text" + more + "\n+++ZQFile: long name" + more +
                           "\n+++ZQFile: x\n+++ZQBegin+++\nHF9S" + more + "\n";
  Outcome outcome = read_all(text);
  ASSERT_EQ(outcome.faults.size(), 2u);
  // A header cut short cannot hold a name that an encoder writes.
  const Fault& header = outcome.faults[0];
  EXPECT_EQ(header.problem, Problem::kNameTooLong);
  EXPECT_EQ(header.line, 2u);
  EXPECT_EQ(header.detail, kMaxNameLength);
  EXPECT_EQ(describe(header), "header name longer than 65525 bytes, which no encoder writes");
  const Fault& body = outcome.faults[1];
  EXPECT_EQ(body.problem, Problem::kLineTooLong);
  EXPECT_EQ(body.line, 5u);
  EXPECT_EQ(outcome.names, std::vector<std::string>{"x"});
}

TEST(DecodeLine, TailGroupsHoldNoMoreBitsThanTheirBytes) {
  char out[kLineBytes];
  for (unsigned value = 0; value < 64 * 64; ++value) {
    const std::string two = {static_cast<char>(48 + value / 64), static_cast<char>(48 + value % 64)};
    Decoded decoded = decode_line(two, out);
    EXPECT_EQ(!decoded.fault, value <= 255) << two;
    if (!decoded.fault) {
      EXPECT_EQ(static_cast<unsigned char>(out[0]), value);
    }
  }
  for (char first = '0'; first <= 'o'; ++first) {
    const std::string three = {first, 'o', 'o'};
    EXPECT_EQ(!decode_line(three, out).fault, first <= '?') << three;
  }
}

}  // namespace
}  // namespace vimbro::detail

namespace vimbro::detail {
namespace {

// Every kernel set this processor runs decodes every line as the portable one does, clean or
// not, one line at a time and many lines at once.
TEST(Kernels, EveryDecoderAgreesWithThePortableOne) {
  std::mt19937 generator(5);
  constexpr std::size_t kLines = 40, kStride = kLineDigits + 2;
  for (int trial = 0; trial < 2000; ++trial) {
    std::string text(kLines * kStride, '\r');
    for (std::size_t l = 0; l < kLines; ++l)
      for (std::size_t i = 0; i < kLineDigits; ++i)
        text[l * kStride + i] = static_cast<char>(48 + generator() % 64);
    // Most trials get one byte from anywhere in one line, often outside the alphabet, at every column.
    if (trial % 4 != 0)
      text[generator() % kLines * kStride + trial % kLineDigits] = static_cast<char>(generator() & 0xFF);
    const std::size_t lines = 1 + generator() % kLines;
    std::string expected(lines * kLineBytes, '\0');
    const std::size_t clean = kPortableKernels.decode_lines(text.data(), kStride, lines, expected.data());
    for (const Kernels& kernels : supported_kernels()) {
      std::string got(lines * kLineBytes + 64, '\x5a');
      ASSERT_EQ(kernels.decode_lines(text.data(), kStride, lines, got.data()), clean)
          << kernels.name << trial;
      ASSERT_EQ(got.substr(0, clean * kLineBytes), expected.substr(0, clean * kLineBytes))
          << kernels.name << trial;
      ASSERT_EQ(got.substr(lines * kLineBytes), std::string(64, '\x5a'))
          << kernels.name << " wrote past the lines";
    }
  }
}

// Every kernel set encodes every line as the portable one does, from every group value.
TEST(Kernels, EveryEncoderAgreesWithThePortableOne) {
  std::mt19937 generator(6);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t lines = 1 + generator() % 60;
    std::string bytes(lines * kLineBytes, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    if (trial == 0)  // every byte value at every place of a group
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / 3 + i % 3 * 85);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string expected(lines * (kLineDigits + 2), '\0');
    kPortableKernels.encode_lines(in, lines, expected.data());
    for (const Kernels& kernels : supported_kernels()) {
      std::string got(expected.size() + 64, '\x5a');
      kernels.encode_lines(in, lines, got.data());
      ASSERT_EQ(got.substr(0, expected.size()), expected) << kernels.name << trial;
      ASSERT_EQ(got.substr(expected.size()), std::string(64, '\x5a'))
          << kernels.name << " wrote past the lines";
    }
  }
}

}  // namespace
}  // namespace vimbro::detail
