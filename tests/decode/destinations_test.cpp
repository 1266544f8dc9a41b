// Where decoded files go: never outside the current folder, never over a file without -f,
// never through a link, and never half-written.
#include <gtest/gtest.h>

#include "decode_run.h"

namespace decode_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Runs vimbro-decode on small texts and checks which file appears, under which name and with which
// bytes. The helper wraps the encoded form of "abc" in a section whose header carries the name
// under test, so most cases differ only in that name or in the options. Each case works in a
// temporary folder, which lets a test look for files that should not be there. Where a refusal
// could cost an existing file, the old bytes are read back as well as the status.
std::string encoded_abc(const std::string& name) {
  return "+++ZQFile: " + name + "\r\n+++ZQBegin+++\r\nHF9S\r\n+++ZQEnd+++";
}

TEST(Destinations, HeaderNamesAreReducedToTheCurrentFolder) {
  for (const std::string name : {"../x", "/etc/x", "..\\x", "C:\\DATA\\x", "x"}) {
    TempDir top;
    // The tool runs one level below top, so a name such as ../x that was taken literally would
    // land at top/x, where the last check looks for it. Backslashes part folders too: C:\DATA\x
    // must give work/x.
    testkit::make_folder(top.path("work"));
    write_file(top.path("in.txt"), encoded_abc(name));
    testkit::RunResult result =
        testkit::run({VIMBRO_DECODE_BINARY, "../in.txt"}, {.directory = top.path("work")});
    EXPECT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(read_file(top.path("work/x")), "abc") << name;
    EXPECT_FALSE(testkit::exists(top.path("x"))) << name;
  }
}

TEST(Destinations, NamesThatGiveNoFileAreRefusedWithAHint) {
  // name is the raw header text and shown is what the message must print for it. Control bytes
  // come out escaped: the single byte 0x1b becomes the four characters \x1b, so a header cannot
  // send commands to the terminal.
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"..", ".."}, {"", ""}, {"dir/", "dir/"}, {"evil\x1b]0;title\a", "evil\\x1b]0;title\\x07"}};
  for (const Case& c : cases) {
    TempDir folder;
    write_file(folder.path("in.txt"), encoded_abc(c.name));
    testkit::RunResult result = decode_in(folder, {"in.txt"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "vimbro-decode: in.txt:1: header name \"" + c.shown + "\" gives no usable file name; use -o\n");
    // -o gives it a name.
    result = decode_in(folder, {"-o", "named.bin", "in.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(folder.path("named.bin")), "abc");
  }
}

TEST(Destinations, AnExistingFileIsReplacedOnlyWithF) {
  TempDir folder;
  write_file(folder.path("in.txt"), encoded_abc("x"));
  write_file(folder.path("x"), "precious");
  testkit::RunResult result = decode_in(folder, {"in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-decode: in.txt:1: x exists; not replaced (use -f to replace it)\n");
  EXPECT_EQ(read_file(folder.path("x")), "precious");
  // Naming the output with -o is not leave to replace it; that still takes -f.
  result = decode_in(folder, {"-o", "x", "in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(folder.path("x")), "precious");

  result = decode_in(folder, {"-f", "in.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("x")), "abc");
}

TEST(Destinations, ADamagedSectionLeavesTheDestinationAsItWas) {
  TempDir folder;
  // A good first line, then damage: the bytes decoded so far never reach the destination.
  write_file(folder.path("in.txt"),
             "+++ZQFile: x\r\n+++ZQBegin+++\r\n" + std::string(68, 'H') + "\r\nHF!S\r\n+++ZQEnd+++");
  write_file(folder.path("x"), "old");
  // With -f the existing x is no obstacle, so only the damage can stop the write. The good line of
  // 68 characters stands for 51 bytes; the ! in the next line breaks the section.
  testkit::RunResult result = decode_in(folder, {"-f", "in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(folder.path("x")), "old");
  EXPECT_EQ(testkit::files_in(folder.path()), (std::vector<std::string>{"in.txt", "x"}))
      << "no temporary file is left";
  // A check reports a section on standard output only when it decodes, so a damaged one prints
  // nothing there.
  result = decode_in(folder, {"-c", "in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace decode_test
