// Files encoded by the real vimbro come back byte for byte, also after text channels changed
// their line ends or added blanks.
#include <gtest/gtest.h>

#include "decode_run.h"
#include "reference.h"

namespace decode_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Encodes files with the real vimbro, changes the text as a mail or a terminal might, and checks
// that vimbro-decode gives back the original bytes. The helpers rewrite CR LF text into LF only,
// CR only, or lines with blanks before their ends. Tests that decode under the header name run in
// another folder than the original or delete the output between rounds, because an existing file
// is not replaced without -f. The last test turns to sections that claim the same file name within
// one run.
std::string lf_only(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Leaves a lone CR as the line end, so a decoder that splits only at LF would see the whole text
// as one line.
std::string cr_only(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n') out += c;
  return out;
}

// Puts blanks before each CR, the kind chosen by the CR's index in text: blank, tab, blank when
// odd, two blanks when even. "ab\r\n" has its CR at index 2 and becomes "ab", two blanks, CR LF,
// then the final blank. That last one follows the end marker, which has no line end of its own.
// Text without a CR gets only the final blank.
std::string with_trailing_blanks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') out += (i % 2 ? " \t " : "  ");
    out += text[i];
  }
  return out + " ";
}

TEST(RoundTrip, TextsJoinedEndToEndGiveEveryFile) {
  // cat a.vim b.vim c.vim: each end marker has no line end, so the next header follows it on
  // its line; in the LF variant too.
  TempDir folder;
  // The sizes end the body in different ways: 1000 bytes fill many lines and leave a short one, 51
  // bytes fill exactly one line of 68 characters, and a single byte gives an incomplete group.
  const std::string a = testkit::random_bytes(1000, 1), b = testkit::random_bytes(51, 2), c = "c";
  write_file(folder.path("a.bin"), a);
  write_file(folder.path("b.bin"), b);
  write_file(folder.path("c.bin"), c);
  const std::string joined = encode_with_vimbro(folder, "a.bin", "a.vim") +
                             encode_with_vimbro(folder, "b.bin", "b.vim") +
                             encode_with_vimbro(folder, "c.bin", "c.vim");
  testkit::make_folder(folder.path("out"));
  for (const std::string& text : {joined, lf_only(joined)}) {
    write_file(folder.path("joined.txt"), text);
    testkit::RunResult result = testkit::run_in(folder.path("out"), VIMBRO_DECODE_BINARY, {"../joined.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(folder.path("out/a.bin")), a);
    EXPECT_EQ(read_file(folder.path("out/b.bin")), b);
    EXPECT_EQ(read_file(folder.path("out/c.bin")), c);
    // The second text gives the same three names, and without -f the tool would refuse them if the
    // first round's files were still there.
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) testkit::remove_file(folder.path("out/") + name);
  }
}

TEST(RoundTrip, EverySizeFrom0To200ThroughEveryLineEnd) {
  TempDir folder;
  testkit::make_folder(folder.path("out"));
  // This range meets every remainder of a three-byte group and crosses the full lines at 51, 102
  // and 153 bytes. Size 0 is a section with no data, which must still decode with status 0.
  for (std::size_t n = 0; n <= 200; ++n) {
    const std::string original = testkit::random_bytes(n, static_cast<unsigned>(n) + 7);
    write_file(folder.path("original.bin"), original);
    const std::string encoded = encode_with_vimbro(folder, "original.bin");
    const std::string variants[] = {encoded, lf_only(encoded), cr_only(encoded),
                                    with_trailing_blanks(encoded)};
    for (const std::string& variant : variants) {
      write_file(folder.path("variant.txt"), variant);
      // Output to standard output needs no clean-up between the variants and leaves the header
      // name out of the test.
      testkit::RunResult result = decode_in(folder, {"-o", "-", "variant.txt"});
      // ASSERT ends the test at the first failure; otherwise one fault could repeat through some
      // 800 runs.
      ASSERT_EQ(result.status, 0) << n << ": " << result.err;
      ASSERT_EQ(result.out, original) << n;
    }
  }
}

TEST(RoundTrip, LargeRandomFilesUnderTheirHeaderNames) {
  TempDir folder;
  testkit::make_folder(folder.path("out"));
  // Neither size is a multiple of 3 or of 51, so both files end in an incomplete group on a short
  // line: 1,048,576 leaves 16 bytes for the last line and 3,000,001 leaves 28.
  for (std::size_t n : {std::size_t{1} << 20, std::size_t{3} * 1000 * 1000 + 1}) {
    const std::string original = testkit::random_bytes(n, static_cast<unsigned>(n));
    write_file(folder.path("big.bin"), original);
    write_file(folder.path("encoded.txt"), lf_only(encode_with_vimbro(folder, "big.bin")));
    // The header says big.bin, so the run takes place in out; beside the original it would be
    // refused as an existing file.
    testkit::RunResult result =
        testkit::run({VIMBRO_DECODE_BINARY, "../encoded.txt"}, {.directory = folder.path("out")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(folder.path("out/big.bin")), original) << n;
    testkit::remove_file(folder.path("out/big.bin"));
  }
}

TEST(RoundTrip, StandardInputToStandardOutput) {
  TempDir folder;
  const std::string original = testkit::random_bytes(5000, 1);
  write_file(folder.path("data"), original);
  encode_with_vimbro(folder, "data");
  // Three spellings of one request: standard input by default, standard input named by -, and the
  // value joined to -o with -- ending the options.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-o", "-"}, {"-o", "-", "-"}, {"-o-", "--", "-"}}) {
    testkit::RunResult result = decode_in(folder, arguments, {.stdin_path = folder.path("encoded.txt")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, original);
  }
}

TEST(RoundTrip, TwoSectionsInOneMailBecomeTwoFiles) {
  // Encoding and decoding use separate folders, so a file found in target can only have come from
  // the mail.
  TempDir source;
  write_file(source.path("first.txt"), "first file\n");
  write_file(source.path("second.bin"), testkit::random_bytes(777, 2));
  // Text before, between and after the sections must be passed over without an error, and so must
  // the signature line, which starts with dashes.
  const std::string mail = "From: someone\r\nSubject: files\r\n\r\nHere they are.\r\n" +
                           encode_with_vimbro(source, "first.txt", "a.enc") + "\r\n\r\nand\r\n" +
                           encode_with_vimbro(source, "second.bin", "b.enc") + "\r\n-- \r\nsignature\r\n";
  TempDir target;
  write_file(target.path("mail.txt"), mail);
  testkit::RunResult result = decode_in(target, {"mail.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(target.path("first.txt")), "first file\n");
  EXPECT_EQ(read_file(target.path("second.bin")), read_file(source.path("second.bin")));

  // -c checks both and writes nothing.
  TempDir checked;
  write_file(checked.path("mail.txt"), mail);
  result = decode_in(checked, {"-c", "mail.txt"});
  EXPECT_EQ(result.status, 0);
  // vimbro writes the classic text, which has no envelope to check it.
  EXPECT_EQ(result.out, "first.txt: 11 bytes, not checked\nsecond.bin: 777 bytes, not checked\n");
  EXPECT_FALSE(testkit::exists(checked.path("first.txt")));
  EXPECT_FALSE(testkit::exists(checked.path("second.bin")));

  // One output for two sections: the first is written, the second refused.
  result = decode_in(checked, {"-o", "one.bin", "mail.txt"});
  // The refusal fails the run but does not undo the section already written, as the last check
  // shows.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("mail.txt:"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("-o names a single output"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(checked.path("one.bin")), "first file\n");
}

}  // namespace
}  // namespace decode_test

namespace decode_test {
namespace {

// The headers name different folders, but both reduce to x. Replacing it would silently lose the
// first section's bytes, so -f, which covers files from before the run, does not cover this.
TEST(RoundTrip, ARunNeverReplacesAFileItWroteItself) {
  TempDir folder;
  // Two sections that give the one file name x, from two inputs and from one stream.
  write_file(folder.path("s1.vim"), testkit::reference_checked("dir1/x", "one\n"));
  write_file(folder.path("s2.vim"), testkit::reference_checked("dir2/x", "two\n"));
  const std::string refused = ":2: x was written from s1.vim:2 in this run; not replaced\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"s1.vim", "s2.vim"}, {"-f", "s1.vim", "s2.vim"}}) {
    testkit::RunResult result = decode_in(folder, arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vimbro-decode: s2.vim" + refused);
    EXPECT_EQ(read_file(folder.path("x")), "one\n");
    // Each round must start without x, or the run without -f would be refused for an older file
    // and not for its own.
    testkit::remove_file(folder.path("x"));
  }
  write_file(folder.path("both.vim"), read_file(folder.path("s1.vim")) + read_file(folder.path("s2.vim")));
  testkit::RunResult result = decode_in(folder, {"-f"}, {.stdin_path = folder.path("both.vim")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-decode: -:8: x was written from -:2 in this run; not replaced\n");
  EXPECT_EQ(read_file(folder.path("x")), "one\n");
  testkit::remove_file(folder.path("x"));
  // The same text given twice is no conflict: its bytes are those of the file it wrote.
  result = decode_in(folder, {"--verbose", "s1.vim", "s1.vim"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(
      result.err,
      "vimbro-decode: s1.vim:2: dir1/x, the same bytes as x written from s1.vim:2, not written again\n");
  EXPECT_EQ(read_file(folder.path("x")), "one\n");
  // A file that was there before the run is replaced with -f, and then kept for the run.
  write_file(folder.path("x"), "before");
  // The order is turned round here: s2.vim may replace the older x, and s1.vim then meets a file
  // of this run, so "two" stays.
  result = decode_in(folder, {"-f", "s2.vim", "s1.vim"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-decode: s1.vim:2: x was written from s2.vim:2 in this run; not replaced\n");
  EXPECT_EQ(read_file(folder.path("x")), "two\n");
}

}  // namespace
}  // namespace decode_test
