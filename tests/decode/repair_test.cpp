// Texts with repair data through the tools: vimbro-encode --repair writes it, vimbro-decode
// rebuilds a section whose lines were lost, doubled or changed (and says what it rebuilt), refuses
// one damaged beyond its amount with nothing written, and says what to do where it cannot read
// the text twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_run.h"

namespace decode_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// photo.jpg of size bytes, encoded with --repair=percent into photo.vim, and its lines.
struct Sent {
  TempDir folder;
  std::string bytes;
  std::vector<std::string> lines;

  Sent(std::size_t size, int percent) : bytes(testkit::random_bytes(size, 5)) {
    write_file(folder.path("photo.jpg"), bytes);
    const testkit::RunResult encoded =
        encode_in(folder, {"--repair=" + std::to_string(percent) + "%", "-o", "photo.vim", "photo.jpg"});
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    lines = lines_of(read_file(folder.path("photo.vim")));
    testkit::remove_file(folder.path("photo.jpg"));
  }
};

TEST(Repair, LostDoubledAndChangedLinesAreRebuiltAndTold) {
  Sent sent(std::size_t{100} * 1024, 5);
  std::vector<std::string> lines = sent.lines;
  lines[700][20] = lines[700][20] == '0' ? '1' : '0';  // text line 701: changed
  lines.insert(lines.begin() + 400, lines[400]);       // text line 401: doubled
  lines.erase(lines.begin() + 100);                    // text line 101: lost
  write_file(sent.folder.path("damaged.vim"), text_of(lines));
  const testkit::RunResult result = decode_in(sent.folder, {"damaged.vim"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(sent.folder.path("photo.jpg")), sent.bytes);
  EXPECT_EQ(
      result.err,
      "vimbro-decode: damaged.vim:2: photo.jpg: 102,400 bytes, checked; rebuilt lines 101 and 701 from the "
      "repair data (2 of 101 lines that it can rebuild)\n");
  // -c says the same, writing nothing.
  testkit::remove_file(sent.folder.path("photo.jpg"));
  const testkit::RunResult listed = decode_in(sent.folder, {"-c", "damaged.vim"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "photo.jpg: 102,400 bytes, checked; rebuilt lines 101 and 701 from the repair data "
            "(2 of 101 lines that it can rebuild)\n");
  EXPECT_EQ(files_in(sent.folder.path()), (std::vector<std::string>{"damaged.vim", "photo.vim"}));
}

TEST(Repair, ADamagedHeaderAndTrailerComeBackFromTheRepairData) {
  Sent sent(5000, 5);
  std::vector<std::string> lines = sent.lines;
  lines[1] = "+++ZQFile: phot";      // the header, cut
  lines[lines.size() - 1][30] ^= 1;  // the repair data's closing line
  const std::size_t trailer = 3 + 5000 / 51 + 2;
  lines[trailer][20] ^= 1;
  write_file(sent.folder.path("damaged.vim"), text_of(lines));
  const testkit::RunResult result = decode_in(sent.folder, {"damaged.vim"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(sent.folder.path("photo.jpg")), sent.bytes);
  EXPECT_NE(result.err.find("rebuilt the header line and the check line from the repair data"),
            std::string::npos)
      << result.err;
}

TEST(Repair, DamageBeyondTheAmountIsRefusedWithNothingWritten) {
  Sent sent(std::size_t{20} * 1024, 1);
  std::vector<std::string> lines = sent.lines;
  lines.erase(lines.begin() + 10, lines.begin() + 60);  // a burst of 50 lost, where 5 lines rebuild
  write_file(sent.folder.path("damaged.vim"), text_of(lines));
  const testkit::RunResult result = decode_in(sent.folder, {"damaged.vim"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(files_in(sent.folder.path()), (std::vector<std::string>{"damaged.vim", "photo.vim"}));
  // What the decoder found, then why the repair data cannot help.
  EXPECT_NE(result.err.find("damaged.vim:"), std::string::npos);
  EXPECT_NE(
      result.err.find("photo.jpg: 52 lines lost or damaged, where the repair data rebuilds 5 spread over the "
                      "text, 13 of them in one stripe, whose parity rebuilds 1; nothing written"),
      std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("; nothing written\n"), std::string::npos);
}

// Standard input is read once: a Repairer reads it beside the decoder, and a rebuilt section is
// written when its repair data ends, before the sections after it (an undamaged copy of it after
// it is that file again); an undamaged one is written once, as it is.
TEST(Repair, StandardInputIsRebuiltAsItIsRead) {
  Sent sent(5000, 20);
  std::vector<std::string> lines = sent.lines;
  lines.erase(lines.begin() + 20);
  write_file(sent.folder.path("damaged.vim"), text_of(lines) + text_of(sent.lines));
  const testkit::RunResult listed =
      decode_in(sent.folder, {"-c"}, {.stdin_path = sent.folder.path("damaged.vim")});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The rebuilt section is told in its place in the text, before the other, which is the same
  // file again: a copy of it.
  EXPECT_EQ(listed.out,
            "photo.jpg: 5,000 bytes, checked; rebuilt line 21 from the repair data (1 of 20 lines that it "
            "can rebuild)\n"
            "photo.jpg: 5,000 bytes, checked, a copy of the section at line 2\n");
  write_file(sent.folder.path("once.vim"), text_of(lines));
  const testkit::RunResult piped =
      decode_in(sent.folder, {"-o", "-"}, {.stdin_path = sent.folder.path("once.vim")});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == sent.bytes);
  const testkit::RunResult whole =
      decode_in(sent.folder, {"-o", "-"}, {.stdin_path = sent.folder.path("photo.vim")});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  EXPECT_TRUE(whole.out == sent.bytes);
}

// A scratch file that cannot be made: the faults, and why the repair data cannot help.
TEST(Repair, AFailingScratchFileGivesTheFaultAndWhy) {
  Sent sent(5000, 20);
  std::vector<std::string> lines = sent.lines;
  lines.erase(lines.begin() + 20);
  write_file(sent.folder.path("damaged.vim"), text_of(lines));
  const std::vector<std::string> no_folder = {"TMPDIR=/nonexistent-folder", "TMP=/nonexistent-folder",
                                              "TEMP=/nonexistent-folder"};
  for (const bool piped : {false, true}) {
    const testkit::RunResult result =
        piped ? decode_in(sent.folder, {},
                          {.stdin_path = sent.folder.path("damaged.vim"), .environment = no_folder})
              : decode_in(sent.folder, {"damaged.vim"}, {.environment = no_folder});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the repair data cannot be used: a scratch file: "), std::string::npos)
        << result.err;
  }
  EXPECT_EQ(files_in(sent.folder.path()), (std::vector<std::string>{"damaged.vim", "photo.vim"}));
}

// Standard output gets a section with repair data only once it is checked: held until then in
// a scratch file, so that a rebuilt section goes out whole and a failed one not at all.
TEST(Repair, StandardOutputGetsTheSectionOnlyOnceItIsChecked) {
  Sent sent(5000, 20);
  std::vector<std::string> lines = sent.lines;
  lines.erase(lines.begin() + 20);
  write_file(sent.folder.path("damaged.vim"), text_of(lines));
  const testkit::RunResult rebuilt = decode_in(sent.folder, {"-o", "-", "damaged.vim"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_TRUE(rebuilt.out == sent.bytes);
  const testkit::RunResult whole = decode_in(sent.folder, {"-o", "-", "photo.vim"});
  EXPECT_EQ(whole.status, 0);
  EXPECT_TRUE(whole.out == sent.bytes);
  lines.erase(lines.begin() + 10, lines.begin() + 80);
  write_file(sent.folder.path("ruined.vim"), text_of(lines));
  const testkit::RunResult ruined = decode_in(sent.folder, {"-o", "-", "ruined.vim"});
  EXPECT_EQ(ruined.status, 1);
  EXPECT_EQ(ruined.out, "");
  EXPECT_NE(ruined.err.find("; nothing written"), std::string::npos);
}

// Whatever happens to the lines around a section with repair data (its trailer doubled, lost or
// moved, its repair data damaged or cut), its file goes out once, exactly, or not at all; from a
// file and from standard input alike. A trailer lost after a prelude that announced the check
// never leaves the section unchecked: the repair data's lines give it back.
TEST(Repair, DamageAroundTheSectionNeverGivesItTwiceNorUnchecked) {
  Sent sent(5000, 20);
  std::size_t trailer = 0;
  while (trailer < sent.lines.size() && !sent.lines[trailer].starts_with("+++ZQCheck: ")) ++trailer;
  ASSERT_LT(trailer + 1, sent.lines.size());
  ASSERT_TRUE(sent.lines[trailer + 1].starts_with("+++ZQRepair: "));
  struct Case {
    const char* what;
    void (*damage)(std::vector<std::string>& lines, std::size_t trailer);
    int status;
    const char* told;  // a part of standard error, or "" for nothing at all
  };
  const Case cases[] = {
      {"the trailer doubled", [](auto& l, std::size_t t) { l.insert(l.begin() + t, l[t]); }, 1,
       ":105: check line without the end of a section above it"},
      {"the repair data's first line damaged", [](auto& l, std::size_t t) { l[t + 1][14] = 'E'; }, 1,
       ":105: envelope line damaged on the way"},
      {"the trailer and the repair data's first line swapped",
       [](auto& l, std::size_t t) { std::swap(l[t], l[t + 1]); }, 0, "checked; "},
      {"the text cut inside the repair data", [](auto& l, std::size_t t) { l.resize(t + 5); }, 0, ""},
      {"the trailer lost", [](auto& l, std::size_t t) { l.erase(l.begin() + t); }, 0,
       "checked; rebuilt the check line from the repair data"},
      {"the trailer lost and a digit changed",
       [](auto& l, std::size_t t) {
         l.erase(l.begin() + t);
         l[9][0] = l[9][0] == '0' ? '1' : '0';
       },
       0, "checked; rebuilt the check line, line 10 from the repair data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = sent.lines;
    c.damage(lines, trailer);
    write_file(sent.folder.path("damaged.vim"), text_of(lines));
    for (const bool from_file : {true, false}) {
      SCOPED_TRACE(from_file ? "from the file" : "from standard input");
      const testkit::RunResult result =
          from_file ? decode_in(sent.folder, {"-o", "-", "damaged.vim"})
                    : decode_in(sent.folder, {"-o", "-"}, {.stdin_path = sent.folder.path("damaged.vim")});
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_TRUE(result.out == sent.bytes) << result.out.size() << " bytes out";
      if (*c.told == '\0')
        EXPECT_EQ(result.err, "");
      else
        EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
      // Into a file: the same file, or none.
      testkit::remove_file(sent.folder.path("photo.jpg"));
      const testkit::RunResult to_file = decode_in(sent.folder, {"damaged.vim"});
      EXPECT_EQ(to_file.status, c.status) << to_file.err;
      EXPECT_TRUE(read_file(sent.folder.path("photo.jpg")) == sent.bytes);
    }
  }
}

// Without repair data a section streams to standard output as it is decoded, as gzip -dc sends
// it, its status telling; with --hold nothing of it goes out before it has passed every check.
TEST(Repair, HoldSendsAStreamOnlyCheckedSections) {
  TempDir folder;
  // Larger than the unit that the tool gathers its output in before a write.
  const std::string bytes = testkit::random_bytes(std::size_t{1} << 20, 8);
  write_file(folder.path("big.bin"), bytes);
  ASSERT_EQ(encode_in(folder, {"-o", "big.vim", "big.bin"}).status, 0);
  std::vector<std::string> lines = lines_of(read_file(folder.path("big.vim")));
  lines[20000][5] = lines[20000][5] == '0' ? '1' : '0';
  write_file(folder.path("changed.vim"), text_of(lines));
  const testkit::RunResult streamed = decode_in(folder, {"-o", "-", "changed.vim"});
  EXPECT_EQ(streamed.status, 1);
  EXPECT_GT(streamed.out.size(), bytes.size() / 2) << "its bytes went out as they came";
  const testkit::RunResult held = decode_in(folder, {"--hold", "-o", "-", "changed.vim"});
  EXPECT_EQ(held.status, 1);
  EXPECT_EQ(held.out, "");
  EXPECT_NE(held.err.find("the bytes decoded are not the bytes encoded"), std::string::npos) << held.err;
  const testkit::RunResult whole =
      decode_in(folder, {"--hold", "-o", "-"}, {.stdin_path = folder.path("big.vim")});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(whole.out == bytes);
}

TEST(Repair, TheEncoderRefusesWhatItCannotLayOut) {
  TempDir folder;
  write_file(folder.path("a"), "abc");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--repair=0", "a"}, "--repair takes a percentage from 1 to 100, not '0'"},
      {{"--repair=101%", "a"}, "--repair takes a percentage from 1 to 100, not '101%'"},
      {{"--repair=5", "--no-check", "a"}, "--repair needs the envelope that --no-check leaves out"},
  };
  for (const Case& c : cases) {
    const testkit::RunResult result = encode_in(folder, c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Standard input gives the text of the file; a device, a stream, is read whole first.
  const testkit::RunResult from_file = encode_in(folder, {"--repair=5", "-n", "a", "a"});
  EXPECT_EQ(from_file.status, 0);
  const testkit::RunResult piped =
      encode_in(folder, {"--repair=5", "-n", "a"}, {.stdin_path = folder.path("a")});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, from_file.out);
  const testkit::RunResult from_null =
      encode_in(folder, {"--repair=5", "-n", "a"}, {.stdin_path = "/dev/null"});
  EXPECT_EQ(from_null.status, 0) << from_null.err;
  EXPECT_NE(from_null.out.find("+++ZQRepairEnd: percent 5 size 0 "), std::string::npos);
}

}  // namespace
}  // namespace decode_test
