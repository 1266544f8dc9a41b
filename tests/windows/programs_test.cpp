// The programs on Windows: the exact bytes and console text, the refusals that Windows makes
// (read-only attribute, folders, hard links), the wildcard matcher, and a round trip by pipes.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/wide.h"
#include "reference.h"
#include "run.h"
#include "tempdir.h"

namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Runs the built programs as child processes in temporary folders and compares console output,
// exit status and files with exact expected values. Expected console text is put together from
// this banner, the echo of the two names and, for a failed run, a message; expected files come
// from the reference encoder. The banner has to match what the program prints byte for byte,
// carriage returns included, so a change there must be made here too.
const std::string kBanner =
    "\r\nVIMBRO - Binary to Text File Encoder\r\nVersion 2.0\r\n\r\n"
    "Provided as is, without warranty of any kind.\r\n";

std::string opening(const std::string& echo) { return kBanner + "\r\n" + echo + "\r\n"; }
// Starts with two line ends of its own, so it can be appended directly to what opening returns.
std::string failure(const std::string& message) { return "\r\n\r\n" + message + "\r\n"; }

// Dereferences the conversion result, so the path must be valid UTF-8.
std::wstring wide(const std::string& path) { return *win32::wide(path); }

// cmd takes a program's path with backslashes only.
std::string dos_path(std::string path) {
  // In a cmd command line a forward slash can start a switch, so "bin/x.exe" has to become
  // "bin\x.exe" before it is used there.
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

testkit::RunResult run_in(const TempDir& folder, std::vector<std::string> argv) {
  return testkit::run(argv, {.directory = folder.path()});
}

TEST(WindowsPrograms, TheBytesAndTheConsoleTextAreThoseOfLinux) {
  TempDir folder;
  // A line of output takes 17 groups of 3 bytes, which is 51, so byte 52 starts a second line.
  // That gives the two progress dots expected below.
  const std::string bytes = testkit::random_bytes(52, 1);
  write_file(folder.path("IN.TXT"), bytes);
  testkit::RunResult result = run_in(folder, {VIMBRO_BINARY, "IN.TXT", "OUT.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, opening("IN.TXT --> OUT.TXT") + "..");
  EXPECT_EQ(read_file(folder.path("OUT.TXT")), testkit::reference_encoding("IN.TXT", bytes));
  result = run_in(folder, {VIMBRO_ENCODE_BINARY, "IN.TXT"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Without -o the text goes to standard output. The exact comparison also shows that no line end
  // is altered on the way.
  EXPECT_EQ(result.out, testkit::reference_checked("IN.TXT", bytes));
  result = run_in(folder, {VIMBRO_ENCODE_BINARY, "--no-check", "IN.TXT"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, testkit::reference_encoding("IN.TXT", bytes));
  // Help, and the "//" words that are dropped.
  result = run_in(folder, {VIMBRO_BINARY, "//x", "/h"});
  // With "//x" dropped, "/h" becomes the first name and NIL stands in for the absent second one.
  // Only the start of the output is compared.
  EXPECT_TRUE(result.out.starts_with(opening("/h --> NIL"))) << result.out;
}

TEST(WindowsPrograms, AReadOnlyFileAFolderAndTheInputItselfAreNoOutput) {
  TempDir folder;
  write_file(folder.path("in.dat"), "abcdefg");
  write_file(folder.path("readonly.txt"), "keep");
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.path("readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryW(wide(folder.path("folder")).c_str(), nullptr));
  ASSERT_TRUE(
      ::CreateHardLinkW(wide(folder.path("link.dat")).c_str(), wide(folder.path("in.dat")).c_str(), nullptr));
  // in.dat, IN.DAT and link.dat all lead to the input file, so a comparison of name texts would
  // miss two of them.
  for (const std::string output :
       {"readonly.txt", "folder", "in.dat", "link.dat", "IN.DAT", "nul", "con.txt"}) {
    testkit::RunResult result = run_in(folder, {VIMBRO_BINARY, "in.dat", output});
    EXPECT_EQ(result.out, opening("in.dat --> " + output) + failure("Output File Create Error")) << output;
  }
  EXPECT_EQ(read_file(folder.path("readonly.txt")), "keep");
  // Opening any of the three names of the input as output would have emptied it; its content shows
  // that this did not happen.
  EXPECT_EQ(read_file(folder.path("in.dat")), "abcdefg");
  testkit::RunResult result = run_in(folder, {VIMBRO_BINARY, "folder", "out.txt"});
  EXPECT_EQ(result.out, opening("folder --> out.txt") + failure("Input File not Found"));
  // The input is checked first, so a run that fails there creates no output file.
  EXPECT_FALSE(testkit::exists(folder.path("out.txt")));
}

TEST(WindowsPrograms, WildcardsMatchLongNamesInAnyLetterCase) {
  TempDir folder;
  write_file(folder.path("in.txt"), "x");
  ASSERT_TRUE(::CreateDirectoryW(wide(folder.path("sub")).c_str(), nullptr));
  // Its short name, A~1.TXT or the like, would match *.txt.
  write_file(folder.path("sub/a.txtx"), "x");
  // The message tells two stages apart: "not Found" means that the pattern matched no file, "Open
  // Error" that it matched but that no file has the pattern itself as its name.
  struct Case {
    std::string input;
    std::string message;
  };
  // A question mark stands for exactly one character here: "in.txt?" does not match in.txt, while
  // "sub\a.txt?" matches a.txtx.
  const Case cases[] = {
      {"IN.TX?", "Input File Open Error"},  // found, then opened by its literal name
      {"*.TXT", "Input File Open Error"},
      {"i*", "Input File Open Error"},
      {"sub\\*.txt", "Input File not Found"},
      {"sub/*.TXT", "Input File not Found"},
      {"sub\\a.txt?", "Input File Open Error"},
      {"?n.txt", "Input File Open Error"},
      {"in.txt?", "Input File not Found"},
      {"C:I*.TXT", "Input File Open Error"},  // the test's folder is the current one of drive C
  };
  for (const Case& c : cases) {
    testkit::RunResult result = run_in(folder, {VIMBRO_BINARY, c.input, "out.txt"});
    EXPECT_EQ(result.out, opening(c.input + " --> out.txt") + failure(c.message)) << c.input;
  }
  // Names compare in any letter case, and both separators work.
  testkit::RunResult result = run_in(folder, {VIMBRO_BINARY, "SUB\\A.TXTX", "out.txt"});
  // The file holds one byte, so there is one line and one dot.
  EXPECT_EQ(result.out, opening("SUB\\A.TXTX --> out.txt") + ".");
}

TEST(WindowsPrograms, AMebibyteGoesThroughBothToolsByPipes) {
  TempDir folder;
  // 1048576 bytes are 349525 groups of three and one byte more, so the round trip also covers an
  // incomplete last group.
  const std::string bytes = testkit::random_bytes(1 << 20, 2);
  write_file(folder.path("data.bin"), bytes);
  // The decoder writes to standard output because of "-o -", and cmd redirects that into back.bin.
  // Both pipe ends must therefore carry bytes unchanged, without line end translation.
  const std::string line = dos_path(VIMBRO_ENCODE_BINARY) + " -n data.bin data.bin | " +
                           dos_path(VIMBRO_DECODE_BINARY) + " -o - > back.bin";
  testkit::RunResult result = run_in(folder, {"cmd", "/c", line});
  EXPECT_EQ(result.status, 0) << result.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print a mebibyte of binary data, as
  // EXPECT_EQ would try to do.
  EXPECT_TRUE(read_file(folder.path("back.bin")) == bytes);
}

}  // namespace
