// The receiver, where the rules of receiving are written once: the same outcome for every way of
// cutting the text, one input or several; a section never given twice; a copy only when its name
// and its bytes agree; files rebuilt from repair data and joined from parts; misuse and a failing
// store refused, never a wrong file.
#include "vimbro/receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "channels.h"
#include "part_texts.h"
#include "tempdir.h"
#include "vimbro/encoder.h"

namespace {

using vimbro::ReceivedKind;

std::string encoded(const std::string& name, const std::string& bytes, unsigned repair = 0,
                    std::uint64_t section = 1, std::uint64_t sections = 1) {
  vimbro::EncodeOptions options;
  options.section = section;
  options.sections = sections;
  options.repair = repair;
  options.size = bytes.size();
  return *vimbro::encode(name, bytes, options);
}

std::string classic(const std::string& name, const std::string& bytes) {
  vimbro::EncodeOptions options;
  options.check = false;
  return *vimbro::encode(name, bytes, options) + "\r\n";
}

std::string quoted(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = std::min(text.find('\n', from), text.size() - 1);
    out += "> " + text.substr(from, end + 1 - from);
    from = end + 1;
  }
  return out;
}

// The text's lines (CR LF ends) and back.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}
std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Everything a receiver gave, one record an event, in order: a section's bytes joined into its
// end's record, a file's bytes into its own.
struct Record {
  ReceivedKind kind;
  std::size_t input;
  std::size_t line;
  std::string name;
  std::string bytes;   // a section's or a file's
  std::string detail;  // a fault's problem, a copy's line, a file's words, a part's outcome
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << static_cast<int>(r.kind) << "@" << r.input << ":" << r.line << " " << r.name << " ("
             << r.bytes.size() << ") " << r.detail;
}

// The inputs through one receiver, each cut into chunks of up to longest bytes (0: whole), into a
// buffer of capacity bytes.
std::vector<Record> receive(const std::vector<std::string>& inputs, std::mt19937& random, std::size_t longest,
                            std::size_t capacity, vimbro::ReceiveOptions options = {},
                            vimbro::MemoryStore* given = nullptr) {
  vimbro::MemoryStore own;
  vimbro::MemoryStore& memory = given != nullptr ? *given : own;
  vimbro::Receiver receiver(memory.store(), options);
  std::vector<Record> records;
  std::vector<char> out(capacity);
  std::string bytes;
  const auto drain = [&] {
    for (;;) {
      const vimbro::Received event = receiver.next(out.data(), out.size());
      switch (event.kind) {
        case ReceivedKind::kNeedInput:
        case ReceivedKind::kReread:
        case ReceivedKind::kInputDone:
        case ReceivedKind::kFinished:
          return event.kind;
        case ReceivedKind::kSectionStart:
          bytes.clear();
          break;
        case ReceivedKind::kBytes:
          bytes.append(out.data(), event.size);
          break;
        case ReceivedKind::kSectionEnd:
          records.push_back({event.kind, event.input, event.line, std::string(receiver.name()), bytes,
                             std::to_string(event.copy_of)});
          break;
        case ReceivedKind::kSectionHeld:
          records.push_back({event.kind, event.input, event.line, std::string(receiver.name()), {}, {}});
          break;
        case ReceivedKind::kPart:
          records.push_back({event.kind,
                             event.input,
                             event.line,
                             std::string(receiver.name()),
                             {},
                             std::to_string(static_cast<int>(event.taken))});
          break;
        case ReceivedKind::kFault:
          records.push_back({event.kind,
                             event.input,
                             event.fault.line,
                             {},
                             {},
                             std::string(vimbro::problem_name(event.fault.problem))});
          break;
        case ReceivedKind::kFile: {
          const vimbro::ReceivedFile& file = receiver.file();
          std::string whole(file.size, '\0');
          EXPECT_EQ(receiver.read_file(0, whole.data(), whole.size()), file.whole);
          if (!file.whole) whole.clear();
          records.push_back({event.kind, file.input, file.line, file.name, whole, vimbro::describe(file)});
          break;
        }
      }
    }
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& text = inputs[i];
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t chunk =
          longest == 0 ? text.size() : std::min<std::size_t>(1 + random() % longest, text.size() - at);
      EXPECT_TRUE(receiver.feed(std::string_view(text).substr(at, chunk)));
      EXPECT_EQ(drain(), ReceivedKind::kNeedInput);
      at += chunk;
    }
    if (i + 1 < inputs.size()) {
      receiver.finish_input();
      EXPECT_EQ(drain(), ReceivedKind::kInputDone);
    } else {
      receiver.finish();
      EXPECT_EQ(drain(), ReceivedKind::kFinished);
    }
  }
  EXPECT_EQ(memory.held(), 0u) << "nothing is left in the store at the end";
  return records;
}

std::vector<Record> receive(const std::vector<std::string>& inputs, vimbro::ReceiveOptions options = {}) {
  std::mt19937 random(1);
  return receive(inputs, random, 0, 64 * vimbro::kLineBytes, options);
}

std::size_t count(const std::vector<Record>& records, ReceivedKind kind) {
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [kind](const Record& r) { return r.kind == kind; }));
}

// The sections and files whose bytes count: sections that are no copies, files that are whole.
std::vector<std::string> delivered(const std::vector<Record>& records) {
  std::vector<std::string> bytes;
  for (const Record& r : records)
    if ((r.kind == ReceivedKind::kSectionEnd && r.detail == "0") ||
        (r.kind == ReceivedKind::kFile && !r.bytes.empty()))
      bytes.push_back(r.bytes);
  return bytes;
}

TEST(Receiver, EveryChunkingAndBufferGivesTheSameOutcome) {
  std::mt19937 random(7);
  const std::string a = testkit::random_bytes(3000, 1);
  const std::string b = testkit::random_bytes(700, 2);
  const std::string c = testkit::random_bytes(9000, 3);
  std::vector<std::string> damaged = lines_of(encoded("b.bin", b, 20));
  damaged.erase(damaged.begin() + 5);  // rebuilt from the repair data
  const std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, 20);
  ASSERT_GT(parts.size(), 4u);
  const std::vector<std::vector<std::string>> cases = {
      {encoded("a.bin", a) + text_of(damaged) + quoted(encoded("a.bin", a)) + classic("d.txt", "classic")},
      {parts[3] + parts[0] + parts[1], "noise\r\n" + parts[4] + parts[2]},
      {parts[0] + parts[2], text_of(damaged), parts[1] + parts[3] + parts[4]},
      {text_of(damaged) + parts[1], "x", parts[0] + parts[2] + parts[4]},  // part 4 rebuilt
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const std::vector<Record> whole = receive(cases[i]);
    EXPECT_GT(whole.size(), 1u);
    for (const std::size_t longest : {1, 7, 97, 1000}) {
      for (const std::size_t capacity : {1, 51, 52, 4096}) {
        EXPECT_EQ(receive(cases[i], random, longest, capacity), whole) << longest << ", " << capacity;
      }
    }
  }
}

TEST(Receiver, FilesAreRebuiltAndJoinedAndEachComesOnce) {
  const std::string a = testkit::random_bytes(3000, 4);
  std::vector<std::string> lines = lines_of(encoded("a.bin", a, 20));
  lines.erase(lines.begin() + 10);
  std::vector<Record> records = receive({text_of(lines)});
  ASSERT_EQ(count(records, ReceivedKind::kFile), 1u) << records.size();
  EXPECT_EQ(records.front().kind, ReceivedKind::kSectionHeld);
  EXPECT_EQ(records.back().kind, ReceivedKind::kFile);
  EXPECT_EQ(records.back().name, "a.bin");
  EXPECT_TRUE(records.back().bytes == a);
  EXPECT_EQ(records.back().line, 2u);
  EXPECT_EQ(count(records, ReceivedKind::kFault), 0u);
  // With its header and begin line both damaged the decoder finds no section at all; the file
  // rebuilt from the repair data is one, and nothing says there was none.
  lines = lines_of(encoded("a.bin", a, 20));
  lines[1].replace(0, 3, "x++");
  lines[2].replace(0, 3, "x++");
  records = receive({text_of(lines)});
  ASSERT_EQ(count(records, ReceivedKind::kFile), 1u);
  EXPECT_TRUE(records.back().bytes == a);
  for (const Record& r : records) EXPECT_NE(r.detail, "noSection");

  // Parts from three inputs, in any order; one lost and rebuilt from the parity.
  const std::string c = testkit::random_bytes(9000, 5);
  const std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, 20);
  ASSERT_GT(parts.size(), 6u);
  std::vector<std::string> inputs(3);
  for (std::size_t i = parts.size(); i-- > 0;)
    if (i != 3) inputs[i % 3] += parts[i];
  records = receive(inputs);
  ASSERT_EQ(count(records, ReceivedKind::kFile), 1u);
  EXPECT_EQ(count(records, ReceivedKind::kSectionEnd), 0u) << "a part is no section of its own";
  EXPECT_TRUE(records.back().bytes == c);
  EXPECT_NE(records.back().detail.find("rebuilt from the parity"), std::string::npos)
      << records.back().detail;
  // Without its parity, a part missing is named, and nothing is whole.
  const std::vector<std::string> bare = testkit::part_texts("c.bin", c, 1500, 0);
  records = receive({bare[0] + bare[2]});
  ASSERT_EQ(records.back().kind, ReceivedKind::kFile);
  EXPECT_TRUE(records.back().bytes.empty());
  EXPECT_NE(records.back().detail.find("missing"), std::string::npos) << records.back().detail;
  // A copy of a part after its file was joined is held to the part taken: a copy, or, with other
  // bytes, a conflict; never a file of its own.
  {
    std::string sent;
    for (const std::string& part : bare) sent += part;
    const std::vector<std::string> other =
        testkit::part_texts("c.bin", testkit::random_bytes(9000, 11), 1500, 0);
    const std::vector<std::string> forged_lines = lines_of(other[1]);
    std::vector<std::string> forged = lines_of(bare[1]);
    std::copy(forged_lines.begin() + 1, forged_lines.end(), forged.begin() + 1);
    records = receive({sent + bare[0] + text_of(forged)});
    ASSERT_EQ(count(records, ReceivedKind::kFile), 1u)
        << ::testing::PrintToString(std::vector<Record>(records.end() - 4, records.end()));
    EXPECT_TRUE(delivered(records) == std::vector<std::string>{c});
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].kind, ReceivedKind::kPart);
    EXPECT_EQ(records[records.size() - 2].detail, std::to_string(static_cast<int>(vimbro::PartTaken::kCopy)));
    EXPECT_EQ(records.back().kind, ReceivedKind::kPart);
    EXPECT_EQ(records.back().detail, std::to_string(static_cast<int>(vimbro::PartTaken::kConflict)));
  }
  // Without joining, each part is a section of its own.
  vimbro::ReceiveOptions no_join;
  no_join.join = false;
  records = receive({bare[0] + bare[2]}, no_join);
  EXPECT_EQ(count(records, ReceivedKind::kSectionEnd), 2u);
  EXPECT_EQ(count(records, ReceivedKind::kFile), 0u);
}

// Whatever is doubled, lost, moved or cut around a section with repair data, its bytes count
// once: from its end, or from its rebuild, never both; a fault among lines it did not need is told.
TEST(Receiver, NoSectionComesTwice) {
  const std::string a = testkit::random_bytes(5000, 6);
  const std::vector<std::string> sent = lines_of(encoded("a.bin", a, 20));
  std::size_t trailer = 0;
  while (!sent[trailer].starts_with("+++ZQCheck: ")) ++trailer;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> faults;
  };
  auto with = [&sent](auto change) {
    std::vector<std::string> lines = sent;
    change(lines);
    return lines;
  };
  const Case cases[] = {
      {"the trailer doubled",
       with([&](auto& l) { l.insert(l.begin() + trailer, l[trailer]); }),
       {"checkWithoutSection"}},
      {"the repair data's first line damaged",
       with([&](auto& l) { l[trailer + 1][14] = 'E'; }),
       {"badEnvelope"}},
      {"the trailer and the repair data's first line swapped",
       with([&](auto& l) { std::swap(l[trailer], l[trailer + 1]); }),
       {}},
      {"cut inside the repair data", with([&](auto& l) { l.resize(trailer + 4); }), {}},
      {"the trailer lost", with([&](auto& l) { l.erase(l.begin() + trailer); }), {}},
      {"the trailer lost, a digit changed",
       with([&](auto& l) {
         l.erase(l.begin() + trailer);
         l[20][3] = l[20][3] == '0' ? '1' : '0';
       }),
       {}},
      {"the text given twice", with([&](auto& l) { l.insert(l.end(), sent.begin(), sent.end()); }), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Record> records = receive({text_of(c.lines)});
    const std::vector<std::string> bytes = delivered(records);
    ASSERT_FALSE(bytes.empty());
    for (const std::string& each : bytes) EXPECT_TRUE(each == a);
    // The same text twice is the same file twice (a tool finds the second the same as the first).
    EXPECT_EQ(bytes.size(), std::string(c.what) == "the text given twice" ? 2u : 1u);
    std::vector<std::string> faults;
    for (const Record& r : records)
      if (r.kind == ReceivedKind::kFault) faults.push_back(r.detail);
    EXPECT_EQ(faults, c.faults);
  }
}

// Repair data read twice, its section's (after a damaged prelude) and a copy of it after the next
// section's prelude, gives its file once: the second rebuild is the first one's file.
TEST(Receiver, RepairDataCopiedAfterAnotherPreludeGivesItsFileOnce) {
  for (const std::size_t size : {11u, 5000u}) {
    SCOPED_TRACE(size);
    const std::string a = testkit::random_bytes(size, 7);
    std::vector<std::string> first = lines_of(encoded("a.bin", a, 20, 1, 2));
    const std::vector<std::string> second =
        lines_of(encoded("b.bin", testkit::random_bytes(size, 8), 20, 2, 2));
    // (A digit put before the line end by appending, not insert(): GCC 12's -Wrestrict takes an
    // insert into a string's own end, in an optimised build, for a copy that may overlap.)
    std::string& prelude = first.front();
    const std::string line_end = prelude.substr(prelude.size() - 2);
    prelude.resize(prelude.size() - 2);
    prelude += "0" + line_end;
    std::size_t trailer = 0;
    while (!first[trailer].starts_with("+++ZQCheck: ")) ++trailer;
    std::vector<std::string> lines(first.begin(), first.begin() + trailer + 2);
    lines.push_back(second.front());
    lines.insert(lines.end(), first.begin() + trailer + 1, first.end());
    lines.insert(lines.end(), second.begin() + 1, second.end());
    const std::vector<std::string> bytes = delivered(receive({text_of(lines)}));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), a), 1);
  }
}

// A section whose file a rebuild gave before in the same input is a copy of it: its repair data
// came first (here, a copy of the text whose header was damaged).
TEST(Receiver, ASectionAfterItsRebuildIsACopy) {
  const std::string a = testkit::random_bytes(5000, 9);
  const std::string sent = encoded("a.bin", a, 20);
  std::vector<std::string> lines = lines_of(sent);
  lines[1].replace(lines[1].find("a.bin"), 5, "a.bim");
  const std::vector<Record> records = receive({text_of(lines) + sent});
  const std::vector<std::string> bytes = delivered(records);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), a), 1);
  EXPECT_EQ(bytes.size(), 1u);
  const auto copy = std::find_if(records.begin(), records.end(), [](const Record& r) {
    return r.kind == ReceivedKind::kSectionEnd && r.detail != "0";
  });
  ASSERT_NE(copy, records.end());
  EXPECT_EQ(copy->bytes, a);
}

// A quoted section is a copy of one taken before only when its name and its bytes agree: by its
// check value in the envelope, by a digest of its bytes in a classic section.
TEST(Receiver, ACopyIsACopyOnlyWhenItsNameAndBytesAgree) {
  const std::string text = encoded("a.bin", "one");
  const std::string plain = classic("p.txt", "plain");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> ends;  // each section end's copy_of
  };
  const Case cases[] = {
      {"a quoted copy", text + quoted(text), {"0", "2"}},
      {"a quoted copy of a classic section", plain + quoted(plain), {"0", "1"}},
      {"quoted, with other bytes", text + quoted(encoded("a.bin", "two")), {"0", "0"}},
      {"quoted, a classic section with other bytes", plain + quoted(classic("p.txt", "plaiN")), {"0", "0"}},
      {"quoted, under another name", text + quoted(encoded("b.bin", "one")), {"0", "0"}},
      {"the same section unquoted", text + text, {"0", "0"}},
      {"quoted before the section", quoted(text) + text, {"0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> ends;
    for (const Record& r : receive({c.text}))
      if (r.kind == ReceivedKind::kSectionEnd) ends.push_back(r.detail);
    EXPECT_EQ(ends, c.ends);
  }
  // Copies are told within one input: the quote in a second input is a section of its own.
  std::vector<std::string> ends;
  for (const Record& r : receive({text, quoted(text)}))
    if (r.kind == ReceivedKind::kSectionEnd) ends.push_back(r.detail);
  EXPECT_EQ(ends, (std::vector<std::string>{"0", "0"}));
  // Under another key the digests differ, but a copy is still one.
  vimbro::ReceiveOptions keyed;
  keyed.copy_key[3] ^= 0x5a5a;
  ends.clear();
  for (const Record& r : receive({plain + quoted(plain)}, keyed))
    if (r.kind == ReceivedKind::kSectionEnd) ends.push_back(r.detail);
  EXPECT_EQ(ends, (std::vector<std::string>{"0", "1"}));
}

// Faults after a part's prelude belong to its file: answered when the parity rebuilds the file,
// told before its report when nothing does.
TEST(Receiver, APartsFaultsGoWithItsFile) {
  const std::string c = testkit::random_bytes(9000, 8);
  const std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, 20);
  std::vector<std::string> damaged = lines_of(parts[2]);
  damaged[5][0] = damaged[5][0] == '0' ? '1' : '0';
  std::string sent;
  for (std::size_t i = 0; i < parts.size(); ++i) sent += i == 2 ? text_of(damaged) : parts[i];
  std::vector<Record> records = receive({sent});
  ASSERT_EQ(records.back().kind, ReceivedKind::kFile);
  EXPECT_TRUE(records.back().bytes == c) << records.back().detail;
  EXPECT_EQ(count(records, ReceivedKind::kFault), 0u) << ::testing::PrintToString(records);
  // Without parity the fault is told, then the file's report.
  const std::vector<std::string> bare = testkit::part_texts("c.bin", c, 1500, 0);
  damaged = lines_of(bare[2]);
  damaged[5][0] = damaged[5][0] == '0' ? '1' : '0';
  std::string text;
  for (std::size_t i = 0; i < bare.size(); ++i) text += i == 2 ? text_of(damaged) : bare[i];
  records = receive({text});
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.back().kind, ReceivedKind::kFile);
  EXPECT_TRUE(records.back().bytes.empty());
  EXPECT_EQ(records[records.size() - 2].kind, ReceivedKind::kFault);
  EXPECT_EQ(records[records.size() - 2].detail, "checkMismatch");
}

// An input that can be read again has no repairer beside the decoder: when its faults may be
// answered, kReread asks for it again, and the files rebuilt then are those that a repairer
// beside the decoder rebuilds (at the end of the input rather than in their places).
TEST(Receiver, AnInputReadAgainGivesTheSameFiles) {
  const std::string a = testkit::random_bytes(3000, 11);
  const std::string b = testkit::random_bytes(900, 12);
  std::vector<std::string> lines = lines_of(encoded("a.bin", a, 20));
  lines.erase(lines.begin() + 10);
  const std::string damaged = text_of(lines);
  const std::vector<std::string> texts = {
      damaged, damaged + encoded("b.bin", b), encoded("b.bin", b) + damaged + quoted(damaged),
      encoded("a.bin", a, 20),  // nothing to rebuild: never read again
  };
  for (const std::string& text : texts) {
    std::mt19937 random(3);
    std::vector<Record> beside = receive({text}, random, 500, 4096);
    vimbro::MemoryStore memory;
    vimbro::Receiver receiver(memory.store());
    receiver.rereadable();
    std::vector<Record> again;
    std::vector<char> out(4096);
    std::string bytes;
    std::size_t rereads = 0;
    const auto drain = [&] {
      for (;;) {
        const vimbro::Received event = receiver.next(out.data(), out.size());
        if (event.kind == ReceivedKind::kNeedInput || event.kind == ReceivedKind::kFinished ||
            event.kind == ReceivedKind::kReread)
          return event.kind;
        if (event.kind == ReceivedKind::kSectionStart) bytes.clear();
        if (event.kind == ReceivedKind::kBytes) bytes.append(out.data(), event.size);
        if (event.kind == ReceivedKind::kSectionEnd)
          again.push_back({event.kind, 0, event.line, std::string(receiver.name()), bytes,
                           std::to_string(event.copy_of)});
        if (event.kind == ReceivedKind::kSectionHeld)
          again.push_back({event.kind, 0, event.line, std::string(receiver.name()), {}, {}});
        if (event.kind == ReceivedKind::kFault)
          again.push_back({event.kind,
                           0,
                           event.fault.line,
                           {},
                           {},
                           std::string(vimbro::problem_name(event.fault.problem))});
        if (event.kind == ReceivedKind::kFile) {
          const vimbro::ReceivedFile& file = receiver.file();
          std::string whole(file.size, '\0');
          EXPECT_TRUE(receiver.read_file(0, whole.data(), whole.size()));
          again.push_back({event.kind, 0, file.line, file.name, whole, vimbro::describe(file)});
        }
      }
    };
    EXPECT_TRUE(receiver.feed(text));
    EXPECT_EQ(drain(), ReceivedKind::kNeedInput);
    receiver.finish();
    if (drain() == ReceivedKind::kReread) {
      ++rereads;
      for (std::size_t at = 0; at < text.size(); at += 777)
        EXPECT_TRUE(receiver.feed(std::string_view(text).substr(at, 777)));
      receiver.finish();
      EXPECT_EQ(drain(), ReceivedKind::kFinished);
    }
    EXPECT_EQ(rereads, text == texts.back() ? 0u : 1u);
    EXPECT_EQ(memory.held(), 0u);
    const auto by_line = [](const Record& x, const Record& y) {
      return std::tie(x.line, x.kind) < std::tie(y.line, y.kind);
    };
    std::sort(beside.begin(), beside.end(), by_line);
    std::sort(again.begin(), again.end(), by_line);
    EXPECT_EQ(again, beside);
  }
}

// Every channel that the decoder undoes is one that repair works through: a text damaged, then
// quoted, cut at a width, sent as a raw quoted-printable mail, saved as UTF-16, logged by a
// terminal or put in a web page, comes back exact from its repair data.
TEST(Receiver, RepairWorksThroughEveryChannelTheDecoderUndoes) {
  const std::string bytes = testkit::random_bytes(30000, 13);
  std::vector<std::string> lines = lines_of(encoded("photo.jpg", bytes, 10));
  lines.erase(lines.begin() + 40);                   // a line lost
  lines[200][7] = lines[200][7] == '0' ? '1' : '0';  // a digit changed
  const std::string damaged = text_of(lines);
  using Channel = std::string (*)(const std::string&);
  const struct {
    const char* what;
    Channel through;
  } channels[] = {
      {"as it is", [](const std::string& t) { return t; }},
      {"quoted",
       [](const std::string& t) {
         testkit::ChannelText text = testkit::channel_text(t);
         testkit::quote(text, "> ");
         return testkit::joined(text, "\r\n");
       }},
      {"quoted twice, with LF",
       [](const std::string& t) {
         testkit::ChannelText text = testkit::channel_text(t);
         testkit::quote(text, "> ");
         testkit::quote(text, "> ");
         return testkit::joined(text, "\n");
       }},
      {"cut at 40",
       [](const std::string& t) {
         testkit::ChannelText text = testkit::channel_text(t);
         testkit::cut(text, 40);
         return testkit::joined(text, "\r\n");
       }},
      {"cut at 21, then quoted",
       [](const std::string& t) {
         testkit::ChannelText text = testkit::channel_text(t);
         testkit::cut(text, 21);
         testkit::quote(text, "> ");
         return testkit::joined(text, "\r\n");
       }},
      {"a raw quoted-printable mail", [](const std::string& t) { return testkit::quoted_printable_mail(t); }},
      {"quoted, then a raw quoted-printable mail (soft line breaks after the frame)",
       [](const std::string& t) { return testkit::quoted_then_quoted_printable(t, {"> "}); }},
      {"quoted twice, then quoted-printable",
       [](const std::string& t) {
         return testkit::quoted_then_quoted_printable(t, {"> ", "> "});
       }},
      {"a text attachment in base64, in an mbox",
       [](const std::string& t) { return testkit::base64_mail(t, true, true); }},
      {"UTF-16LE with its mark",
       [](const std::string& t) { return *testkit::utf16(t, testkit::ByteOrder::kLittleEndian, true); }},
      {"UTF-16BE without",
       [](const std::string& t) { return *testkit::utf16(t, testkit::ByteOrder::kBigEndian, false); }},
      {"a terminal's log",
       [](const std::string& t) { return testkit::typescript(t, "Script started", "Script done"); }},
      {"a web page's source",
       [](const std::string& t) {
         testkit::ChannelText text = testkit::channel_text(t);
         testkit::pandoc_code_block(text);
         return testkit::joined(text, "\n");
       }},
  };
  for (const auto& channel : channels) {
    SCOPED_TRACE(channel.what);
    const std::vector<Record> records = receive({channel.through(damaged)});
    ASSERT_EQ(count(records, ReceivedKind::kFile), 1u) << ::testing::PrintToString(records);
    const Record& file = *std::find_if(records.begin(), records.end(),
                                       [](const Record& r) { return r.kind == ReceivedKind::kFile; });
    EXPECT_EQ(file.name, "photo.jpg");
    EXPECT_TRUE(file.bytes == bytes) << file.detail;
    EXPECT_EQ(count(records, ReceivedKind::kFault), 0u) << ::testing::PrintToString(records);
  }
}

// A part whose prelude was lost reads as a section of its own named as the part: its file takes
// it where its name and size fit, and no stray piece comes beside the file; a section so named
// that no file takes comes at the end, as it is.
TEST(Receiver, APartWhosePreludeWasLostGoesToItsFile) {
  const std::string c = testkit::random_bytes(9000, 14);
  for (const unsigned percent : {0u, 20u}) {
    SCOPED_TRACE(percent);
    std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, percent);
    ASSERT_GT(parts.size(), 4u);
    for (const std::size_t lost : {std::size_t{0}, std::size_t{3}, parts.size() - 1}) {
      std::vector<std::string> lines = lines_of(parts[lost]);
      lines.erase(lines.begin());  // its (first) prelude
      std::string text;
      for (std::size_t i = 0; i < parts.size(); ++i) text += i == lost ? text_of(lines) : parts[i];
      const std::vector<Record> records = receive({text});
      ASSERT_EQ(count(records, ReceivedKind::kFile), 1u) << ::testing::PrintToString(records);
      EXPECT_EQ(records.back().name, "c.bin");
      EXPECT_TRUE(records.back().bytes == c) << records.back().detail;
      EXPECT_EQ(records.back().detail.find("rebuilt"), std::string::npos) << records.back().detail;
      EXPECT_EQ(count(records, ReceivedKind::kFault), 0u) << ::testing::PrintToString(records);
    }
  }
  // Named as a part of no file: itself, at the end.
  const std::string lonely = encoded("notes.txt.001", "some notes");
  const std::vector<Record> records = receive({lonely + encoded("other.txt", "other")});
  ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(records);
  EXPECT_EQ(records[0].kind, ReceivedKind::kSectionEnd);
  EXPECT_EQ(records[0].name, "other.txt");
  EXPECT_EQ(records[1].kind, ReceivedKind::kFile);
  EXPECT_EQ(records[1].name, "notes.txt.001");
  EXPECT_EQ(records[1].bytes, "some notes");
}

// The facts of a section agree with one another: a trailer made anew for other bytes (a body
// changed, then its trailer recomputed by hand) disagrees with the repair data's envelope lines,
// which carry the facts of the bytes encoded: the section is no longer taken as checked, and the
// repair data rebuilds the bytes that it encodes.
TEST(Receiver, ATrailerMadeAnewIsHeldToTheRepairData) {
  const std::string a = testkit::random_bytes(3000, 15);
  std::string b = a;
  b[1000] = static_cast<char>(b[1000] ^ 0x55);
  const std::vector<std::string> sent = lines_of(encoded("a.bin", a, 20));
  const std::vector<std::string> other = lines_of(encoded("a.bin", b, 20));
  std::vector<std::string> forged = sent;
  // The header to the trailer of the other text, the prelude and the repair data of the first.
  std::size_t trailer = 0;
  while (!sent[trailer].starts_with("+++ZQCheck: ")) ++trailer;
  for (std::size_t i = 1; i <= trailer; ++i) forged[i] = other[i];
  ASSERT_NE(forged[trailer], sent[trailer]);
  const std::vector<Record> records = receive({text_of(forged)});
  EXPECT_EQ(count(records, ReceivedKind::kSectionEnd), 0u) << ::testing::PrintToString(records);
  ASSERT_EQ(count(records, ReceivedKind::kFile), 1u) << ::testing::PrintToString(records);
  EXPECT_TRUE(records.back().bytes == a) << records.back().detail;
  // Without its repair data the text is one that agrees with itself: nothing can tell.
  forged.resize(trailer + 1);
  const std::vector<Record> alone = receive({text_of(forged)});
  ASSERT_EQ(count(alone, ReceivedKind::kSectionEnd), 1u);
  EXPECT_TRUE(alone.front().bytes == b);
}

TEST(Receiver, MisuseIsRefused) {
  vimbro::MemoryStore memory;
  vimbro::Receiver receiver(memory.store());
  const std::string text = encoded("a.bin", "one");
  char out[64];
  EXPECT_TRUE(receiver.feed(text));
  EXPECT_FALSE(receiver.feed(text)) << "a piece over one unread";
  EXPECT_EQ(receiver.next(out, sizeof out).kind, ReceivedKind::kSectionStart);
  receiver.finish();
  for (vimbro::Received r; (r = receiver.next(out, sizeof out)).kind != ReceivedKind::kFinished;)
    EXPECT_NE(r.kind, ReceivedKind::kFault);
  EXPECT_FALSE(receiver.feed(text)) << "after finish()";
  EXPECT_FALSE(receiver.read_file(0, out, 1)) << "no file";
  // No room stops it.
  vimbro::Receiver stopped(memory.store());
  EXPECT_TRUE(stopped.feed(text));
  const vimbro::Received none = stopped.next(nullptr, 0);
  EXPECT_EQ(none.kind, ReceivedKind::kFault);
  EXPECT_EQ(none.fault.problem, vimbro::Problem::kNoBuffer);
  EXPECT_EQ(stopped.next(out, sizeof out).kind, ReceivedKind::kFinished);
  // Moved from: empty, and safe.
  vimbro::Receiver moved(std::move(stopped));
  EXPECT_FALSE(stopped.feed(text));  // NOLINT(bugprone-use-after-move): the contract says so
  EXPECT_EQ(stopped.next(out, sizeof out).kind, ReceivedKind::kFinished);
  EXPECT_EQ(stopped.name(), "");
}

// A store that fails ends what it held with a report that says so, never a file of other bytes.
TEST(Receiver, AFailingStoreGivesNoFile) {
  struct Failing {
    vimbro::MemoryStore memory;
    int writes = 0;
    int fail_from = 0;
  };
  const std::string a = testkit::random_bytes(3000, 9);
  std::vector<std::string> lines = lines_of(encoded("a.bin", a, 20));
  lines.erase(lines.begin() + 10);
  const std::string c = testkit::random_bytes(9000, 10);
  const std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, 20);
  const std::string text = text_of(lines) + parts[0] + parts[1] + parts[3] + parts[4];
  for (const int fail_from : {0, 1, 3, 10, 40}) {
    SCOPED_TRACE(fail_from);
    Failing failing;
    failing.fail_from = fail_from;
    const vimbro::Store inner = failing.memory.store();
    vimbro::Store store = inner;
    store.context = &failing;
    store.write = [](void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      auto& self = *static_cast<Failing*>(context);
      if (self.writes++ >= self.fail_from) return false;
      return self.memory.store().write(&self.memory, area, offset, bytes, size);
    };
    store.read = [](void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      auto& self = *static_cast<Failing*>(context);
      return self.memory.store().read(&self.memory, area, offset, bytes, size);
    };
    store.release = [](void* context, std::uint32_t area) {
      auto& self = *static_cast<Failing*>(context);
      self.memory.store().release(&self.memory, area);
    };
    vimbro::Receiver receiver(store);
    EXPECT_TRUE(receiver.feed(text));
    receiver.finish();
    std::vector<char> out(4096);
    std::size_t files = 0;
    for (vimbro::Received r; (r = receiver.next(out.data(), out.size())).kind != ReceivedKind::kFinished;) {
      if (r.kind != ReceivedKind::kFile) continue;
      ++files;
      const vimbro::ReceivedFile& file = receiver.file();
      if (!file.whole) continue;
      std::string bytes(file.size, '\0');
      ASSERT_TRUE(receiver.read_file(0, bytes.data(), bytes.size()));
      EXPECT_TRUE(bytes == (file.name == "a.bin" ? a : c)) << file.name;
    }
    EXPECT_EQ(files, 2u);
  }
}

}  // namespace
