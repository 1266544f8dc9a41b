// The library's streaming decoder: the same events for every way of cutting the text and every
// buffer size, in the order a tool needs them, and the whole-text helper.
#include "vimbro/decoder.h"
#include "decoder_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "tempdir.h"
#include "vimbro/encoder.h"

namespace {

using vimbro::EventKind;

// One event as a comparable record; bytes events of a run are joined into one.
struct Record {
  EventKind kind;
  std::size_t line;
  std::string detail;  // the name, the bytes or the fault's words
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << static_cast<int>(r.kind) << "@" << r.line << ":" << r.detail.size();
}

std::vector<Record> stream(std::string_view text, std::mt19937& random, std::size_t longest_chunk,
                           std::size_t capacity) {
  vimbro::Decoder decoder;
  std::vector<Record> records;
  std::vector<char> out(capacity);
  auto drain = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      switch (event.kind) {
        case EventKind::kNeedInput:
        case EventKind::kFinished:
          return event.kind;
        case EventKind::kSectionStart:
          records.push_back({event.kind, event.line, std::string(decoder.name())});
          break;
        case EventKind::kBytes:
          EXPECT_GT(event.size, 0u);
          EXPECT_LE(event.size, capacity);
          // A run of bytes events is one record: how the buffer cut them does not count.
          if (!records.empty() && records.back().kind == EventKind::kBytes)
            records.back().detail.append(out.data(), event.size);
          else
            records.push_back({event.kind, 0, std::string(out.data(), event.size)});
          break;
        case EventKind::kSectionEnd:
          records.push_back({event.kind, event.line, ""});
          break;
        case EventKind::kFault:
          EXPECT_EQ(event.line, event.fault.line);
          records.push_back({event.kind, event.fault.line, vimbro::describe(event.fault)});
          break;
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % longest_chunk, text.size() - at);
    EXPECT_TRUE(decoder.feed(text.substr(at, chunk)));
    EXPECT_EQ(drain(), EventKind::kNeedInput);
    at += chunk;
  }
  decoder.finish();
  EXPECT_EQ(drain(), EventKind::kFinished);
  EXPECT_EQ(decoder.next(out.data(), out.size()).kind, EventKind::kFinished) << "finished stays finished";
  return records;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Texts with good sections, damaged ones and text around them.
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts;
  for (std::size_t n : {0, 1, 2, 3, 50, 51, 52, 101, 102, 103, 1000, 5000}) {
    // (The name is built in two steps: g++ 12 warns wrongly of an overlap in "f" + to_string.)
    std::string name = "f";
    name += std::to_string(n);
    const std::string good = *vimbro::encode(name, testkit::random_bytes(n, unsigned(n)));
    texts.push_back(good);
    texts.push_back("Subject: x\r\n\r\n" + good + "\r\n-- \r\n" + good + "\n");
    // One byte changed at several places: faults of every kind, and sections after them.
    for (std::size_t at = 11; at < good.size(); at += good.size() / 7 + 1) {
      std::string damaged = good;
      damaged[at] = at % 2 ? '!' : '\n';
      texts.push_back(damaged + "\r\n" + good);
    }
    texts.push_back(good.substr(0, good.size() / 2) + "\r\n" + good);  // cut short by a header
  }
  texts.push_back("no section here\r\n");
  texts.push_back(std::string(vimbro::kMaxLine + 5, 'x') + "\n" + *vimbro::encode("after", "abc"));
  return texts;
}

TEST(Decoder, EveryChunkingAndBufferSizeGivesTheSameEvents) {
  std::mt19937 random(21);
  for (const std::string& text : sample_texts()) {
    const std::vector<Record> expected = stream(text, random, text.size() + 1, 1 << 16);
    for (std::size_t longest : {1, 2, 3, 67, 69, 70, 71, 1000})
      for (std::size_t capacity :
           {vimbro::kDecodeBufferSize, vimbro::kDecodeBufferSize + 1, std::size_t{4096}})
        ASSERT_EQ(stream(text, random, longest, capacity), expected)
            << text.size() << " bytes of text, chunks up to " << longest << ", buffer " << capacity;
  }
}

constexpr vimbro::EncodeOptions kClassic{false, 1, 1, false};

TEST(Decoder, EventsComeInTheOrderOfTheText) {
  const std::string text = "intro\r\n" + *vimbro::encode("one", "abcde", kClassic) + "\r\n" +
                           "+++ZQFile: two\r\n+++ZQBegin+++\r\n" + std::string(68, 'H') + "\r\n" +
                           *vimbro::encode("three", "ab", kClassic);
  std::mt19937 random(1);
  const std::vector<Record> expected = {
      {EventKind::kSectionStart, 2, "one"},
      {EventKind::kBytes, 0, "abcde"},
      {EventKind::kSectionEnd, 5, ""},
      {EventKind::kSectionStart, 6, "two"},
      // The bytes of the interrupted section come before the fault that abandons it.
      {EventKind::kBytes, 0, repeated("\x61\x86\x18", 17)},
      {EventKind::kFault, 9, "header line before the end marker of the section above it"},
      {EventKind::kSectionStart, 9, "three"},
      {EventKind::kBytes, 0, "ab"},
      {EventKind::kSectionEnd, 12, ""},
  };
  EXPECT_EQ(stream(text, random, 5, 64), expected);
}

TEST(Decoder, InItsEnvelopeASectionEndsAtItsTrailerCheckedAndTheNextStartsAtItsPrelude) {
  // one: lines 2-7 (prelude, header, begin, body, end marker, trailer); two, classic, cut short
  // by three's prelude at line 11; three: lines 11-16.
  const std::string text = "intro\r\n" + *vimbro::encode("one", "abcde") +
                           "+++ZQFile: two\r\n+++ZQBegin+++\r\n" + std::string(68, 'H') + "\r\n" +
                           *vimbro::encode("three", "ab");
  std::mt19937 random(2);
  const std::vector<Record> expected = {
      {EventKind::kSectionStart, 3, "one"},
      {EventKind::kBytes, 0, "abcde"},
      {EventKind::kSectionEnd, 7, ""},
      {EventKind::kSectionStart, 8, "two"},
      {EventKind::kBytes, 0, repeated("\x61\x86\x18", 17)},
      {EventKind::kFault, 11,
       "envelope line before the end marker of the section above it: is the end marker lost?"},
      {EventKind::kSectionStart, 12, "three"},
      {EventKind::kBytes, 0, "ab"},
      {EventKind::kSectionEnd, 16, ""},
  };
  for (std::size_t longest : {1, 5, 70, 1000})
    EXPECT_EQ(stream(text, random, longest, 64), expected) << longest;
  // The end says whether the section was checked, and where its trailer stands.
  vimbro::Decoder decoder;
  ASSERT_TRUE(decoder.feed(text));
  decoder.finish();
  char out[64];
  std::vector<std::pair<vimbro::SectionCheck, std::size_t>> ends;
  for (vimbro::Event event; (event = decoder.next(out, sizeof out)).kind != EventKind::kFinished;)
    if (event.kind == EventKind::kSectionEnd) ends.emplace_back(event.check, event.check_line);
  EXPECT_EQ(ends, (std::vector<std::pair<vimbro::SectionCheck, std::size_t>>{
                      {vimbro::SectionCheck::kChecked, 7}, {vimbro::SectionCheck::kChecked, 16}}));
  // A classic section ends unchecked at its end marker, as soon as the line after it shows that
  // no trailer follows (or the input ends).
  vimbro::Decoder classic;
  const std::string two_classic = *vimbro::encode("c", "abc", kClassic) + "\r\nnext\r\n";
  ASSERT_TRUE(classic.feed(two_classic));
  EXPECT_EQ(classic.next(out, sizeof out).kind, EventKind::kSectionStart);
  EXPECT_EQ(classic.next(out, sizeof out).kind, EventKind::kBytes);
  const vimbro::Event end = classic.next(out, sizeof out);
  EXPECT_EQ(end.kind, EventKind::kSectionEnd);
  EXPECT_EQ(end.line, 4u);
  EXPECT_EQ(end.check, vimbro::SectionCheck::kNotChecked);
  EXPECT_EQ(end.check_line, 0u);
}

TEST(Decoder, ManyLinesGoOutInOneBytesEvent) {
  const std::string bytes = testkit::random_bytes(100 * 51, 8);
  vimbro::Decoder decoder;
  const std::string text = *vimbro::encode("x", bytes) + "\r\n";
  ASSERT_TRUE(decoder.feed(text));
  std::vector<char> out(200 * 51);
  EXPECT_EQ(decoder.next(out.data(), out.size()).kind, EventKind::kSectionStart);
  // The last full line is held until the end marker shows it is not the last body line.
  const vimbro::Event first = decoder.next(out.data(), out.size());
  EXPECT_EQ(first.kind, EventKind::kBytes);
  EXPECT_EQ(first.size, bytes.size());
  EXPECT_EQ(std::string(out.data(), first.size), bytes);
  EXPECT_EQ(decoder.next(out.data(), out.size()).kind, EventKind::kSectionEnd);
  EXPECT_EQ(decoder.next(out.data(), out.size()).kind, EventKind::kNeedInput);
}

TEST(Decoder, TheWholeTextHelperCollectsSectionsAndFaults) {
  const std::string text = *vimbro::encode("a.bin", "hello", kClassic) + "\n" +
                           "+++ZQFile: b\n+++ZQBegin+++\nHF!S\n+++ZQEnd+++\n" +
                           *vimbro::encode("..\\c", std::string(200, '\0'), kClassic);
  const vimbro::DecodedText decoded = vimbro::decode(text);
  ASSERT_EQ(decoded.sections.size(), 2u);
  EXPECT_EQ(decoded.sections[0].name, "a.bin");
  EXPECT_EQ(decoded.sections[0].bytes, "hello");
  EXPECT_EQ(decoded.sections[0].line, 1u);
  EXPECT_EQ(decoded.sections[1].name, "..\\c");
  EXPECT_EQ(decoded.sections[1].bytes, std::string(200, '\0'));
  EXPECT_EQ(decoded.sections[1].line, 9u);
  ASSERT_EQ(decoded.faults.size(), 1u);
  EXPECT_EQ(decoded.faults[0].problem, vimbro::Problem::kBadCharacter);
  EXPECT_EQ(decoded.faults[0].line, 7u);
  EXPECT_EQ(decoded.faults[0].detail, 3u);

  const vimbro::DecodedText nothing = vimbro::decode("hello\n");
  EXPECT_TRUE(nothing.sections.empty());
  ASSERT_EQ(nothing.faults.size(), 1u);
  EXPECT_EQ(vimbro::describe(nothing.faults[0]), "no encoded section found");
}

TEST(Decoder, WhatTheEncoderWritesComesBackForEverySize) {
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 40);
    const vimbro::DecodedText decoded = vimbro::decode(*vimbro::encode("n", bytes));
    ASSERT_TRUE(decoded.faults.empty()) << n;
    ASSERT_EQ(decoded.sections.size(), 1u) << n;
    EXPECT_EQ(decoded.sections[0].bytes, bytes) << n;
  }
}

}  // namespace

// A run that starts over after a whole run of as many sections is a quoted copy of it only while
// each of its sections is the section at that place of the whole run: then the sections it does
// not quote are no fault. Another run of as many sections (a second text joined after the first)
// has places that count: a section missing from it is named, as it is when that text comes alone.
TEST(Decoder, ARunThatStartsOverIsACopyOnlyWhenItsSectionsAreTheSame) {
  const auto run = [](const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < files.size(); ++i) {
      vimbro::EncodeOptions options;
      options.section = i + 1;
      options.sections = files.size();
      sections.push_back(*vimbro::encode(files[i].first, files[i].second, options));
    }
    return sections;
  };
  const auto quoted = [](const std::string& text) {
    std::string out = "> ";
    for (const char c : text) out += c == '\n' ? std::string("\n> ") : std::string(1, c);
    return out.substr(0, out.size() - 2);
  };
  const std::vector<std::string> first = run({{"a", "one"}, {"b", "two"}, {"c", "three"}});
  const std::vector<std::string> second = run({{"d", "four"}, {"e", "five"}, {"f", "six"}});
  const std::string whole = first[0] + first[1] + first[2];
  struct Case {
    const char* what;
    std::string text;
    std::size_t sections;
    std::vector<vimbro::Problem> faults;
  };
  const std::vector<Case> cases = {
      {"the same text twice", whole + whole, 6, {}},
      {"a reply that quotes the second section alone", whole + quoted(first[1]), 4, {}},
      {"a reply that quotes the first and the third", whole + quoted(first[0]) + quoted(first[2]), 5, {}},
      {"another text that lost its last section",
       whole + second[0] + second[1],
       5,
       {vimbro::Problem::kSectionsMissing}},
      {"another text that lost its second section",
       whole + second[0] + second[2],
       5,
       {vimbro::Problem::kSectionsMissing}},
      {"another text of which only the third came",
       whole + second[2],
       4,
       {vimbro::Problem::kSectionsMissing}},
      {"a quote of the first, then another text's second",
       whole + quoted(first[0]) + second[1],
       5,
       {vimbro::Problem::kSectionsMissing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const vimbro::DecodedText decoded = testkit::decoder_text(c.text);
    EXPECT_EQ(decoded.sections.size(), c.sections);
    std::vector<vimbro::Problem> problems;
    for (const vimbro::Fault& fault : decoded.faults) problems.push_back(fault.problem);
    EXPECT_EQ(problems, c.faults);
  }
  // The fault names the sections that the second text lacks.
  const vimbro::DecodedText cut = testkit::decoder_text(whole + second[0]);
  ASSERT_EQ(cut.faults.size(), 1u);
  EXPECT_EQ(cut.faults[0].first_missing, 2u);
  EXPECT_EQ(cut.faults[0].last_missing, 3u);
  EXPECT_EQ(cut.faults[0].section_count, 3u);
}
