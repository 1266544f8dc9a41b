// The options that users of base64, tar, gzip, xz, zstd and split type, in both tools: -q and -v,
// -t as the decoder's -c, -C DIR, a missing input left out by the encoder, options that
// contradict each other refused, and --help within 80 columns.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "grouped.h"
#include "reference.h"
#include "run.h"
#include "tempdir.h"

namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::RunResult;
using testkit::TempDir;
using testkit::write_file;

// The tool runs with the folder as its current directory, so a test passes names relative to it,
// and messages are compared with the names as typed, "t.vim:2:" for one, not with paths of the
// temporary folder.
RunResult decode_in(const TempDir& folder, std::vector<std::string> arguments) {
  return testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, std::move(arguments));
}

RunResult encode_in(const TempDir& folder, std::vector<std::string> arguments) {
  return testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, std::move(arguments));
}

// Gives the whole text that a tool writes to standard error when it refuses its command line. The
// test below compares it for equality, so an extra line or a changed word in the tool's message
// fails there.
std::string usage_error(const std::string& program, const std::string& message) {
  return program + ": " + message + "\nTry '" + program + " --help' for more information.\n";
}

// The text with its line at index (from 0) left out: a line lost on the way.
std::string without_line(const std::string& text, std::size_t index) {
  std::istringstream lines(text);
  std::string kept;
  std::size_t at = 0;
  // getline() drops each newline and one is put back for each line kept, so a last line without a
  // newline gains one. With index 1, "a\nb\nc\n" becomes "a\nc\n". An index past the last line
  // removes nothing, and the caller would then be testing undamaged text.
  for (std::string line; std::getline(lines, line); ++at)
    if (at != index) kept += line + "\n";
  return kept;
}

// The message names the short options however they were typed: "--test --output=-" is answered
// with "-t and -o", and "-o x.out --check" with "-c and -o", whichever came first. The empty
// folder name contradicts nothing, but it is in the table because it is refused the same way, with
// status 2 and nothing written.
TEST(ToolOptions, OptionsThatContradictEachOtherAreRefusedNamingBoth) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string decode = VIMBRO_DECODE_BINARY;
  const std::string encode = VIMBRO_ENCODE_BINARY;
  const Case cases[] = {
      {"vimbro-decode", {"-c", "-o", "x.out", "t.vim"}, "-c and -o contradict each other: -c writes nothing"},
      {"vimbro-decode", {"-t", "-o", "x.out", "t.vim"}, "-t and -o contradict each other: -t writes nothing"},
      {"vimbro-decode",
       {"--test", "--output=-", "t.vim"},
       "-t and -o contradict each other: -t writes nothing"},
      {"vimbro-decode",
       {"-o", "x.out", "--check", "t.vim"},
       "-c and -o contradict each other: -c writes nothing"},
      {"vimbro-decode", {"-c", "-C", "d", "t.vim"}, "-c and -C contradict each other: -c writes nothing"},
      {"vimbro-decode", {"-t", "--hold", "t.vim"}, "-t and --hold contradict each other: -t writes nothing"},
      {"vimbro-decode",
       {"-C", "d", "-o", "x.out", "t.vim"},
       "-C and -o contradict each other: -o names the output itself, not a folder"},
      {"vimbro-decode", {"-qv", "t.vim"}, "-q and -v contradict each other: say nothing but faults, or more"},
      {"vimbro-decode",
       {"--quiet", "--verbose", "t.vim"},
       "-q and -v contradict each other: say nothing but faults, or more"},
      {"vimbro-decode", {"-q", "-p", "t.vim"}, "-q and -p contradict each other: -q shows no progress"},
      {"vimbro-decode", {"-C", "", "t.vim"}, "empty folder name"},
      {"vimbro-encode",
       {"-q", "-v", "-o", "x.out", "a"},
       "-q and -v contradict each other: say nothing but faults, or more"},
      {"vimbro-encode",
       {"-p", "--quiet", "-o", "x.out", "a"},
       "-q and -p contradict each other: -q shows no progress"},
  };
  TempDir folder;
  // Both inputs are real and readable, so a tool that went on past its options would succeed or
  // write something, and could not reach status 2 merely because an input was absent.
  write_file(folder.path("a"), "abc");
  write_file(folder.path("t.vim"), testkit::reference_checked("t.bin", "abc"));
  testkit::make_folder(folder.path("d"));
  const std::vector<std::string> before = files_in(folder.path());
  for (const Case& c : cases) {
    // The name in the table is the one that the tool puts before its messages; the path of the
    // binary to run is picked by it.
    const RunResult result = testkit::run_in(
        folder.path(), std::string(c.program) == "vimbro-decode" ? decode : encode, c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, usage_error(c.program, c.message));
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(files_in(folder.path()), before) << c.message;
    // The listing of the outer folder names d but not what lies in it, so d is listed on its own
    // to show that the refused -C d put nothing there.
    EXPECT_EQ(files_in(folder.path("d")), std::vector<std::string>{}) << c.message;
  }
}

TEST(ToolOptions, EveryLineOfHelpFitsIn80Columns) {
  for (const char* program : {VIMBRO_ENCODE_BINARY, VIMBRO_DECODE_BINARY}) {
    const RunResult help = testkit::run({program, "--help"});
    ASSERT_EQ(help.status, 0) << program;
    std::istringstream lines(help.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      // ASCII alone, so that a byte is a column.
      for (const char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << program << ": " << line;
      EXPECT_LE(line.size(), 80u) << program << ": " << line;
    }
    // An empty help would pass the loop above without a line being looked at; this bound rules
    // that out.
    EXPECT_GT(count, 20u) << program;
  }
}

// The run with -c is the measure: each spelling of -t must give the same status, output and
// messages for a good file, a damaged one, two inputs together and an input that does not exist.
// Neither option writes a file, so the runs need no clearing up between them, and the listing at
// the end confirms it.
TEST(ToolOptions, TestIsAnotherNameOfCheck) {
  TempDir folder;
  const std::string good = testkit::reference_checked("good.bin", testkit::random_bytes(3000, 5));
  write_file(folder.path("good.vim"), good);
  write_file(folder.path("damaged.vim"), without_line(good, 5));
  write_file(folder.path("classic.vim"), testkit::reference_encoding("old.bin", "abc"));
  const std::vector<std::vector<std::string>> inputs = {
      {"good.vim"}, {"damaged.vim"}, {"classic.vim", "good.vim"}, {"missing.vim", "good.vim"}};
  for (const std::vector<std::string>& input : inputs) {
    std::vector<std::string> check{"-c"};
    check.insert(check.end(), input.begin(), input.end());
    const RunResult expected = decode_in(folder, check);
    // "--te" is a shortened long option, taken for --test.
    for (const std::string form : {"-t", "--test", "--te"}) {
      std::vector<std::string> test{form};
      test.insert(test.end(), input.begin(), input.end());
      const RunResult result = decode_in(folder, test);
      EXPECT_EQ(result.status, expected.status) << form << " " << input.front();
      EXPECT_EQ(result.out, expected.out) << form << " " << input.front();
      EXPECT_EQ(result.err, expected.err) << form << " " << input.front();
    }
  }
  // What the listing says, so that the comparison above compares something.
  EXPECT_EQ(decode_in(folder, {"-t", "classic.vim", "good.vim"}).out,
            "old.bin: 3 bytes, not checked\ngood.bin: 3,000 bytes, checked\n");
  EXPECT_EQ(decode_in(folder, {"-t", "damaged.vim"}).status, 1);
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"classic.vim", "damaged.vim", "good.vim"}));
}

TEST(ToolOptions, DirectoryTakesTheFilesUnderTheirNames) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(5000, 9);
  write_file(folder.path("photo.jpg"), bytes);
  // Only the last component of a header's name counts under -C: "../up/x.bin" has to arrive as
  // out/x.bin, not outside the folder, and "dir/y.bin" as out/y.bin, without a folder dir.
  write_file(folder.path("t.vim"), testkit::reference_checked("../up/x.bin", "abc") +
                                       testkit::reference_encoding("dir/y.bin", "defg"));
  testkit::make_folder(folder.path("out"));
  testkit::make_folder(folder.path("parts"));
  ASSERT_EQ(encode_in(folder, {"--part-size=2K", "-o", "parts", "photo.jpg"}).status, 0);
  // Each form of the option, the folder with and without a "/" after it.
  for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
           {"-C", "out"}, {"-Cout/"}, {"--directory=out"}, {"--dir", "out"}}) {
    std::vector<std::string> arguments = form;
    arguments.push_back("t.vim");
    const RunResult result = decode_in(folder, arguments);
    EXPECT_EQ(result.status, 0) << form.front() << result.err;
    EXPECT_EQ(result.err, "") << form.front();
    EXPECT_EQ(read_file(folder.path("out/x.bin")), "abc") << form.front();
    EXPECT_EQ(read_file(folder.path("out/y.bin")), "defg") << form.front();
    // A second run finds the files there: -f replaces them, as in the current folder.
    const RunResult again = decode_in(folder, arguments);
    EXPECT_EQ(again.status, 1) << form.front();
    // The message must say "out/x.bin" for "-Cout/" as well, so a "/" given with the folder is not
    // doubled.
    EXPECT_NE(
        again.err.find("vimbro-decode: t.vim:2: out/x.bin exists; not replaced (use -f to replace it)\n"),
        std::string::npos)
        << again.err;
    arguments.insert(arguments.begin(), "-f");
    EXPECT_EQ(decode_in(folder, arguments).status, 0) << form.front();
    // Each form has to start with an empty folder, or its first run would be refused over the
    // files of the form before it.
    testkit::remove_file(folder.path("out/x.bin"));
    testkit::remove_file(folder.path("out/y.bin"));
  }
  // The parts of a file are joined into it there, or written there as their pieces.
  std::vector<std::string> parts;
  for (const std::string& name : files_in(folder.path("parts"))) parts.push_back("parts/" + name);
  // 5000 bytes in pieces of at most 2K make three parts or more. With a single part, giving them
  // in reverse order below would test nothing.
  ASSERT_GE(parts.size(), 3u);
  std::vector<std::string> joined{"-C", "out"};
  // The parts are given last first, so the joined bytes come out right only if the decoder orders
  // them by what they say of themselves and not by their place on the command line.
  joined.insert(joined.end(), parts.rbegin(), parts.rend());
  const RunResult result = decode_in(folder, joined);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(files_in(folder.path("out")), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(read_file(folder.path("out/photo.jpg")), bytes);
  // With the joined file gone, the count below is of the pieces alone, one for each part.
  testkit::remove_file(folder.path("out/photo.jpg"));
  joined.insert(joined.begin(), "--no-join");
  EXPECT_EQ(decode_in(folder, joined).status, 0);
  EXPECT_EQ(files_in(folder.path("out")).size(), parts.size());
  EXPECT_EQ(files_in(folder.path("out")).front(), "photo.jpg.001");
  // Nothing went to the current folder.
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"out", "parts", "photo.jpg", "t.vim"}));
}

TEST(ToolOptions, AFolderThatCannotTakeTheFilesIsRefusedBeforeAnyInputIsRead) {
  TempDir folder;
  write_file(folder.path("t.vim"), testkit::reference_checked("x.bin", "abc"));
  write_file(folder.path("plain"), "a file");
  struct Case {
    std::string directory;
    std::string reason;
  };
  // (Root writes in any folder, so a folder without write permission is not among them.)
  std::vector<Case> cases = {
      {"missing", "No such file or directory"},
      {"missing/deeper", "No such file or directory"},
      {"plain", "Not a directory"},
      {"t.vim", "Not a directory"},
  };
#ifndef _WIN32
  // A "/" after a file's name: POSIX answers ENOTDIR.
  cases.push_back({"plain/", "Not a directory"});
#endif
  for (const Case& c : cases) {
    // An input that is missing too: it would be told, were it looked at.
    const RunResult result = decode_in(folder, {"-C", c.directory, "t.vim", "absent.vim"});
    EXPECT_EQ(result.status, 2) << c.directory;
    // Equality, not a search: a further line about absent.vim would fail here.
    EXPECT_EQ(result.err, "vimbro-decode: -C " + c.directory + ": " + c.reason + "\n");
    EXPECT_EQ(result.out, "");
  }
  // "missing" is not in the listing, so -C does not create the folder that it names.
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"plain", "t.vim"}));
  EXPECT_EQ(read_file(folder.path("plain")), "a file");
}

TEST(ToolOptions, QuietLeavesOutTheNotesAndKeepsTheFaults) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(5000, 3);
  write_file(folder.path("photo.jpg"), bytes);
  ASSERT_EQ(encode_in(folder, {"-r", "10", "-o", "photo.vim", "photo.jpg"}).status, 0);
  // The original has to go, or decoding would be refused because photo.jpg exists; it also means
  // that the bytes read back later come from the decoder.
  testkit::remove_file(folder.path("photo.jpg"));
  write_file(folder.path("lost.vim"), without_line(read_file(folder.path("photo.vim")), 20));
  // A rebuild is told, but it is a note: -q leaves it out, and the file and status are the same.
  const RunResult told = decode_in(folder, {"lost.vim"});
  EXPECT_EQ(told.status, 0);
  EXPECT_NE(told.err.find("photo.jpg: 5,000 bytes, checked; rebuilt line"), std::string::npos) << told.err;
  EXPECT_EQ(read_file(folder.path("photo.jpg")), bytes);
  testkit::remove_file(folder.path("photo.jpg"));
  for (const std::string form : {"-q", "--quiet", "--qu"}) {
    const RunResult quiet = decode_in(folder, {form, "lost.vim"});
    EXPECT_EQ(quiet.status, 0) << form;
    EXPECT_EQ(quiet.err, "") << form;
    EXPECT_EQ(read_file(folder.path("photo.jpg")), bytes) << form;
    testkit::remove_file(folder.path("photo.jpg"));
  }
  // A fault is said all the same: a section without repair data that lost a line.
  write_file(folder.path("bare.vim"), without_line(testkit::reference_checked("bare.bin", bytes), 5));
  // The decoder goes on to the second input after the damaged one, so both faults are told. Status
  // 2 is that of the input that cannot be read: damage alone gives 1, as for damaged.vim under -t
  // above.
  const RunResult fault = decode_in(folder, {"-q", "bare.vim", "missing.vim"});
  EXPECT_EQ(fault.status, 2);
  EXPECT_NE(fault.err.find("vimbro-decode: bare.vim:"), std::string::npos) << fault.err;
  EXPECT_NE(fault.err.find("vimbro-decode: missing.vim: No such file or directory\n"), std::string::npos)
      << fault.err;
  // A section that could not be repaired leaves no file under its name.
  EXPECT_FALSE(testkit::exists(folder.path("bare.bin")));
  // vimbro-encode -q has no note to leave out, and still tells a fault.
  write_file(folder.path("a"), "abc");
  const RunResult encoded = encode_in(folder, {"-q", "a", "missing"});
  EXPECT_EQ(encoded.status, 2);
  EXPECT_EQ(encoded.err, "vimbro-encode: missing: No such file or directory\n");
  EXPECT_EQ(encoded.out, testkit::reference_checked("a", "abc"));
}

TEST(ToolOptions, VerboseSaysEachSectionAndPartWritten) {
  TempDir folder;
  write_file(folder.path("a"), "abc");
  write_file(folder.path("big"), testkit::random_bytes(1500, 4));
  // The absent input stands between the other two but is told before any section, and the total of
  // 2 already leaves it out in the first line, "section 1/2". The inputs are thus looked at before
  // the first section is reported.
  RunResult result = encode_in(folder, {"-v", "a", "missing", "big"});
  EXPECT_EQ(result.status, 2);
  // The sections are counted without the input left out.
  EXPECT_EQ(result.err,
            "vimbro-encode: missing: No such file or directory\n"
            "vimbro-encode: a: section 1/2 encoded, 3 bytes\n"
            "vimbro-encode: big: section 2/2 encoded, 1,500 bytes\n");
  EXPECT_EQ(result.out, testkit::reference_checked("a", "abc", 1, 2) +
                            testkit::reference_checked("big", read_file(folder.path("big")), 2, 2));
  result = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, {"--verbose", "-n", "x.bin"},
                           {.stdin_path = folder.path("a")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "vimbro-encode: standard input: section 1/1 encoded, 3 bytes, named x.bin\n");
  testkit::make_folder(folder.path("parts"));
  result = encode_in(folder, {"-v", "--part-size=1000", "-o", "parts", "big"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> parts = files_in(folder.path("parts"));
  ASSERT_GE(parts.size(), 2u);
  // The sizes of the pieces add up to the file's.
  std::istringstream lines(result.err);
  std::size_t total = 0;
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // The line at count must name parts[count], so the tool has to report the parts in the order
    // in which files_in lists their names. For the first of three parts the prefix ends in "part 1
    // of 3, ", and the size follows it directly.
    const std::string prefix = "vimbro-encode: parts/" + parts[count] + ": part " +
                               testkit::grouped(count + 1) + " of " + testkit::grouped(parts.size()) + ", ";
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    ASSERT_TRUE(line.ends_with(" bytes of big")) << line;
    // stoul() stops at the first character that is not a digit. Sizes are shown with a comma from
    // 1,000 on, and "1,000" would be read as 1, so the sum holds only while each piece is below
    // 1,000 bytes; keep that in mind when changing --part-size.
    total += std::stoul(line.substr(prefix.size()));
  }
  EXPECT_EQ(count, parts.size());
  EXPECT_EQ(total, 1500u);
  // The decoder's -v says each joined file.
  std::vector<std::string> all{"-v", "-C", "parts"};
  // The current folder already holds big, so the joined file goes to parts, where no file has that
  // name yet. The message still calls it "big", without the folder.
  for (const std::string& part : parts) all.push_back("parts/" + part);
  result = decode_in(folder, all);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("vimbro-decode: big: 1,500 bytes, checked, "), std::string::npos) << result.err;
}

}  // namespace
