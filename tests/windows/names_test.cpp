// Names on Windows: UTF-8 in headers and messages, wide names in the file system, and header
// names that would not name a plain file there.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "platform/names.h"
#include "platform/win32/wide.h"
#include "reference.h"
#include "run.h"
#include "tempdir.h"

namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Runs the encoders and the decoder as child processes in temporary folders and compares the files
// they leave with texts from the reference encoder. The name under test travels in the header: an
// encoder writes it there, and the decoder takes its output name from it unless -o gives another.
// The last test calls platform::own_name directly, without a program.
TEST(WindowsNames, ANonAsciiNameGoesIntoTheHeaderAsUtf8AndComesBack) {
  TempDir folder;
  // The literal is split after \x9c because a hex escape takes in every hex digit that follows,
  // and the "be" of the next letters would be read as part of it.
  const std::string name =
      "\xc3\x9c"
      "bersicht \xe2\x82\xac.txt";  // Übersicht €.txt
  const std::string bytes = testkit::random_bytes(1000, 3);
  write_file(folder.path(name), bytes);
  testkit::RunResult result =
      testkit::run({VIMBRO_ENCODE_BINARY, name, "-o", "sent.txt"}, {.directory = folder.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  // vimbro-encode is held against the checked form of the text, the classic program below against
  // the plain form.
  EXPECT_EQ(read_file(folder.path("sent.txt")), testkit::reference_checked(name, bytes));
  result = testkit::run({VIMBRO_BINARY, name, "classic.txt"}, {.directory = folder.path()});
  EXPECT_EQ(read_file(folder.path("classic.txt")), testkit::reference_encoding(name, bytes));

  // A second folder that gets only the encoded text, so a file found there under the original name
  // can only come from the decoder.
  TempDir received;
  write_file(received.path("sent.txt"), read_file(folder.path("sent.txt")));
  result = testkit::run({VIMBRO_DECODE_BINARY, "sent.txt"}, {.directory = received.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(received.path(name)), bytes);
}

// Device names are tried in several letter cases, with extensions and with superscript digits,
// next to characters that Windows forbids in names and a trailing dot.
TEST(WindowsNames, HeaderNamesThatNameNoPlainFileAreRefused) {
  // ("a:b" would lose its drive "a:", and blanks at the end of a header line do not count.)
  for (const std::string name : {"CON",
                                 "nul.txt",
                                 "Com1",
                                 "lpt9.log",
                                 "aux .txt",
                                 "ab:c",
                                 "stream.txt:x",
                                 "dot.",
                                 "dot. ",
                                 "a<b",
                                 "a>b",
                                 "a\"b",
                                 "a|b",
                                 "a?b",
                                 "a*b",
                                 "bad\xff.txt",
                                 "COM\xc2\xb9",
                                 "com\xc2\xb2.txt",
                                 "LPT\xc2\xb3.log",
                                 "lpt\xc2\xb9",
                                 "CONIN$",
                                 "conout$.txt",
                                 "Conin$.log"}) {
    // A new folder for each name keeps the exact listing below free of files from the round
    // before.
    TempDir folder;
    // The text is made by the reference encoder because an input file with such a name could often
    // not be created here.
    write_file(folder.path("in.txt"), testkit::reference_encoding(name, "abc"));
    testkit::RunResult result = testkit::run({VIMBRO_DECODE_BINARY, "in.txt"}, {.directory = folder.path()});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_NE(result.err.find("gives no usable file name; use -o"), std::string::npos) << name << result.err;
    // The refusal leaves nothing behind, not even an empty or temporary file.
    EXPECT_EQ(testkit::files_in(folder.path()), std::vector<std::string>{"in.txt"}) << name;
    // -o gives it a name.
    result = testkit::run({VIMBRO_DECODE_BINARY, "-o", "named.bin", "in.txt"}, {.directory = folder.path()});
    // The same text now decodes, so it was the header name alone that was refused.
    EXPECT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(read_file(folder.path("named.bin")), "abc") << name;
  }
}

TEST(WindowsNames, ADrivePrefixIsAFolderPartAndNotAStream) {
  // "a:b" reads as the file b on drive a:, as "C:\\DATA\\x" does; the last component is kept.
  TempDir folder;
  // One letter before the colon is a drive, so "a:b" is cut to "b". Two letters are not, which is
  // why "ab:c" is refused in the test above.
  write_file(folder.path("in.txt"), testkit::reference_encoding("a:b", "abc"));
  testkit::RunResult result = testkit::run({VIMBRO_DECODE_BINARY, "in.txt"}, {.directory = folder.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(testkit::files_in(folder.path()), (std::vector<std::string>{"b", "in.txt"}));
}

TEST(WindowsNames, AnExistingFileIsReplacedOnlyWithF) {
  TempDir folder;
  write_file(folder.path("in.txt"), testkit::reference_encoding("x.bin", "abc"));
  // The file already has the name that the header gives, so decoding without -f must stop instead
  // of replacing it.
  write_file(folder.path("x.bin"), "precious");
  testkit::RunResult result = testkit::run({VIMBRO_DECODE_BINARY, "in.txt"}, {.directory = folder.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(folder.path("x.bin")), "precious");
  result = testkit::run({VIMBRO_DECODE_BINARY, "-f", "in.txt"}, {.directory = folder.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("x.bin")), "abc");
  // After the replacement no temporary file remains beside the two expected ones.
  EXPECT_EQ(testkit::files_in(folder.path()), (std::vector<std::string>{"in.txt", "x.bin"}));
}

// The cut is made after the last separator of whichever kind: "C:\DATA\IN.TXT" gives "IN.TXT",
// "C:z" has only the drive to lose, and "dir\" leaves an empty name.
TEST(WindowsNames, AFilesOwnNameFollowsTheLastSlashBackslashOrDrive) {
  // What vimbro-encode --sh holds the name the script unpacks against.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\DATA\\IN.TXT", "IN.TXT"},
      {"sub/x", "x"},
      {"sub\\y", "y"},
      {"C:z", "z"},
      {"plain", "plain"},
      {"dir\\", ""},
  };
  for (const auto& [path, own] : cases) EXPECT_EQ(platform::own_name(path), own) << path;
}

}  // namespace
