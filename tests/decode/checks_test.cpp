// Damaged, cut and refused inputs: each is reported as FILE:LINE and leaves nothing behind.
#include <gtest/gtest.h>

#include "decode_run.h"
#include "reference.h"

namespace decode_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

std::string section(const std::string& name, const std::string& body) {
  return "+++ZQFile: " + name + "\r\n+++ZQBegin+++\r\n" + body + "+++ZQEnd+++\r\n";
}

TEST(Checks, EveryDamageIsReportedWithItsLineAndLeavesNoFile) {
  // A full body line: 68 digits are 17 groups of four, each giving three bytes, so 51 bytes. A
  // full line can't be the last one; a shorter line, if only an empty one, has to follow it.
  const std::string full(68, 'H');
  // The message goes without the program's name and the closing line end, which the comparison in
  // the loop adds.
  struct Case {
    std::string input;
    std::string message;
  };
  // A digit's value is its character code less that of "0", six bits each. "4o" is 4 and 63: one
  // byte takes eight of the twelve bits and the four left over are ones, where an encoder leaves
  // zeros. "@oo" fails likewise, with two bits left after two bytes. "HF9S1" has one digit past
  // its group, too few bits for a byte.
  const Case cases[] = {
      {section("x", "HF9S6A!\r\n"), "in.txt:3: character outside \"0\" to \"o\" in column 7"},
      {section("x", full + "\r\nHF9S\r\n" + full + "\r\n\r\n"),
       "in.txt:4: body line of 4 characters where 68 belong"},
      {section("x", full + "HHHH\r\n\r\n"), "in.txt:3: body line of 72 characters where 68 belong"},
      {section("x", "HF9S1\r\n"), "in.txt:3: last body line of 5 characters, which no encoder writes"},
      {section("x", full + "\r\n"), "in.txt:3: last body line of 68 characters, which no encoder writes"},
      {section("x", "4o\r\n"), "in.txt:3: tail group that no encoder writes"},
      {section("x", "@oo\r\n"), "in.txt:3: tail group that no encoder writes"},
      {"intro\r\n+++ZQFile: x\r\nHF9S\r\n", "in.txt:2: header without its begin line"},
      {"+++ZQFile: x\r\n+++ZQBegin+++\r\n" + full + "\r\n" + full,
       "in.txt:4: input ends before the end marker"},
      {"+++ZQFile: x\r\n+++ZQBegin+++\r\n" + full + "\r\n" + full.substr(0, 28),
       "in.txt:4: input ends before the end marker"},
      {"+++ZQFile: x\r\n+++ZQBegin+++\r\n+++ZQEnd+++",
       "in.txt:3: end marker right after the begin line (even an empty file has an empty body line)"},
      // No one line is to blame.
      {"nothing to see\r\nhere\r\n", "in.txt: no encoded section found"},
      {"", "in.txt: no encoded section found"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that a file left by one can't be taken for the work of
    // another.
    TempDir folder;
    write_file(folder.path("in.txt"), c.input);
    testkit::RunResult result = decode_in(folder, {"in.txt"});
    // Compared whole, so a second message about the same damage would fail too.
    EXPECT_EQ(result.err, "vimbro-decode: " + c.message + "\n");
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"in.txt"}) << c.message;
  }
}

TEST(Checks, ACutTransferOfARealFileFailsAtEveryCut) {
  TempDir folder;
  write_file(folder.path("data.bin"), testkit::random_bytes(400, 9));
  const std::string encoded = encode_with_vimbro(folder, "data.bin");
  // Both files go before the first cut, since each round expects cut.txt to be the only file in
  // the folder.
  testkit::remove_file(folder.path("data.bin"));
  testkit::remove_file(folder.path("encoded.txt"));
  // Cut anywhere after the header, except where only the end marker's own bytes are missing.
  for (std::size_t keep = 20; keep + 11 < encoded.size(); keep += 7) {
    write_file(folder.path("cut.txt"), encoded.substr(0, keep));
    testkit::RunResult result = decode_in(folder, {"cut.txt"});
    EXPECT_EQ(result.status, 1) << keep;
    // Only the input's name is looked for: the line and the wording change with the place of the
    // cut.
    EXPECT_NE(result.err.find("cut.txt:"), std::string::npos) << keep;
    EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"cut.txt"}) << keep;
  }
}

TEST(Checks, ADamagedSectionDoesNotStopTheOthers) {
  TempDir folder;
  // The damaged section comes first, so good.bin appears only if decoding goes on after a fault.
  write_file(folder.path("in.txt"), section("bad.bin", "4o\r\n") + section("good.bin", "HF9S\r\n"));
  testkit::RunResult result = decode_in(folder, {"in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-decode: in.txt:3: tail group that no encoder writes\n");
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"good.bin", "in.txt"}));
  // "HF9S" has the digits 24, 22, 9 and 35, whose 24 bits are the bytes 97, 98 and 99.
  EXPECT_EQ(read_file(folder.path("good.bin")), "abc");
}

TEST(Checks, AnEndlessLineEndsInAnError) {
  TempDir folder;
  // 4 MiB without a line end: read in bounded memory, no section in it.
  write_file(folder.path("endless"), std::string(4 << 20, '\0'));
  testkit::RunResult result = decode_in(folder, {"endless"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-decode: endless: no encoded section found\n");
}

TEST(Checks, UsageErrorsAndUnreadableInputs) {
  TempDir folder;
  // Input for the case that names a directory where a file belongs.
  testkit::make_folder(folder.path("folder"));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"-x"}, "vimbro-decode: invalid option -- 'x'\nTry 'vimbro-decode --help' for more information.\n"},
      {{"--bogus"},
       "vimbro-decode: unrecognized option '--bogus'\nTry 'vimbro-decode --help' for more information.\n"},
      {{"-o"},
       "vimbro-decode: option requires an argument -- 'o'\nTry 'vimbro-decode --help' for more "
       "information.\n"},
      {{"missing.txt"}, "vimbro-decode: missing.txt: No such file or directory\n"},
      {{"folder"}, "vimbro-decode: folder: Is a directory\n"},
  };
  for (const Case& c : cases) {
    testkit::RunResult result = decode_in(folder, c.arguments);
    // Status 2 marks a wrong command line or an input that can't be read, apart from the 1 that
    // damaged text gives.
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
  for (const std::string help : {"-h", "--help"}) {
    testkit::RunResult result = decode_in(folder, {help});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: vimbro-decode [OPTION]... [FILE]...\n"));
    EXPECT_NE(result.out.find("cannot be taken back"), std::string::npos);
  }
  testkit::RunResult version = decode_in(folder, {"--version"});
  // VIMBRO_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
  EXPECT_TRUE(version.out.starts_with("vimbro-decode (vimbro) " VIMBRO_VERSION "\nCopyright (c) 2026 "))
      << version.out;
}

TEST(Checks, SeveralInputsAreDecodedInTurnAndTheWorstStatusCounts) {
  TempDir folder;
  write_file(folder.path("bad.txt"), section("bad.bin", "4o\r\n"));
  write_file(folder.path("good.txt"), section("good.bin", "HF9S\r\n"));
  struct Case {
    std::vector<std::string> inputs;
    int status;
    std::string err;
  };
  // The first two cases swap the order, so a good input neither hides an earlier failure nor is
  // lost after one. In the third the 2 of the missing file stands, though a 1 follows.
  const Case cases[] = {
      {{"bad.txt", "good.txt"}, 1, "vimbro-decode: bad.txt:3: tail group that no encoder writes\n"},
      {{"good.txt", "bad.txt"}, 1, "vimbro-decode: bad.txt:3: tail group that no encoder writes\n"},
      {{"missing.txt", "good.txt", "bad.txt"},
       2,
       "vimbro-decode: missing.txt: No such file or directory\n"
       "vimbro-decode: bad.txt:3: tail group that no encoder writes\n"},
  };
  for (const Case& c : cases) {
    // The cases share the folder; without this, the good.bin of the case before could satisfy the
    // read below.
    testkit::remove_file(folder.path("good.bin"));
    testkit::RunResult result = decode_in(folder, c.inputs);
    EXPECT_EQ(result.status, c.status) << c.inputs[0];
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_file(folder.path("good.bin")), "abc") << c.inputs[0];
    EXPECT_FALSE(testkit::exists(folder.path("bad.bin")));
  }
  // -o names one output: a section of the second input is a second section.
  testkit::RunResult result = decode_in(folder, {"-o", "-", "good.txt", "good.txt"});
  EXPECT_EQ(result.status, 1);
  // One "abc", not two: the first section has gone out by the time the second is refused, and it
  // stays in the output despite status 1.
  EXPECT_EQ(result.out, "abc");
}

}  // namespace
}  // namespace decode_test
