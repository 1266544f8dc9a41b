// vimbro-decode on texts that iconv saved as UTF-16 and UTF-32, as a Windows editor or PowerShell
// saves them: decoded to the original file, listed by -c and told by --verbose with the encoding,
// from a file and from a pipe; damage in them reported at the line of the text, as in UTF-8.
// (POSIX: the texts are made by iconv, run by sh.)
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decode_run.h"
#include "reference.h"

namespace decode_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

testkit::RunResult shell_in(const TempDir& folder, const std::string& script) {
  return testkit::run({"sh", "-c", "DECODE=\"$0\"; " + script, VIMBRO_DECODE_BINARY},
                      {.directory = folder.path()});
}

// The file that iconv made of source in encoding to, with what the decoder says of it: the
// encoding its mark shows (iconv chooses the byte order of "UTF-16" and "UTF-32" itself), or the
// one named without a mark.
std::string converted(const TempDir& folder, const std::string& source, const std::string& to,
                      const std::string& target) {
  const testkit::RunResult iconv =
      shell_in(folder, "iconv -f UTF-8 -t " + to + " " + source + " > " + target);
  EXPECT_EQ(iconv.status, 0) << iconv.err;
  const std::string text = read_file(folder.path(target));
  const std::string width = to.substr(0, 6);
  if (to.size() > 6) return "read as " + to + " without a byte-order mark";
  if (text.starts_with("\xFF\xFE")) return "read as " + width + "LE";
  if (text.starts_with("\xFE\xFF") || text.starts_with(std::string("\0\0\xFE\xFF", 4)))
    return "read as " + width + "BE";
  ADD_FAILURE() << "iconv wrote no mark for " << to;
  return "";
}

const char* const kTargets[] = {"UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-32LE", "UTF-32BE"};

// The lines, from 1, that begin with a header in text.
std::vector<std::size_t> header_lines(const std::string& text) {
  std::vector<std::size_t> lines;
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++line) {
    if (text.compare(at, 11, "+++ZQFile: ") == 0) lines.push_back(line);
    if (text.find('\n', at) == std::string::npos) break;
  }
  return lines;
}

TEST(TextEncoding, ATextSavedAsUtf16OrUtf32DecodesAndSaysHowItWasRead) {
  const std::string bytes = testkit::random_bytes(3000, 12);
  const std::string classic_bytes = "Hello, text-only world!\n";
  // A mail with a text in its envelope and a classic one; it begins with ASCII, as a text without
  // a mark must.
  const std::string mail = "Hi,\r\n" + testkit::reference_checked("data.bin", bytes) + "\r\n" +
                           testkit::reference_encoding("hello.txt", classic_bytes);
  const std::vector<std::size_t> headers = header_lines(mail);
  ASSERT_EQ(headers.size(), 2u);
  for (const char* to : kTargets) {
    TempDir folder;
    write_file(folder.path("mail.txt"), mail);
    const std::string words = converted(folder, "mail.txt", to, "saved.txt");
    const testkit::RunResult listed = decode_in(folder, {"-c", "saved.txt"});
    EXPECT_EQ(listed.status, 0) << to << ": " << listed.err;
    std::string listing = "data.bin: 3,000 bytes, checked (";
    listing += words;
    listing += ")\nhello.txt: 24 bytes, not checked (";
    listing += words;
    listing += ")\n";
    EXPECT_EQ(listed.out, listing) << to;
    EXPECT_EQ(listed.err, "") << to;
    // Written as the original files, and told with --verbose at the lines of their headers.
    const testkit::RunResult written = decode_in(folder, {"--verbose", "saved.txt"});
    EXPECT_EQ(written.status, 0) << to << ": " << written.err;
    std::string told;
    for (std::size_t i = 0; i < 2; ++i) {
      told += "vimbro-decode: saved.txt:";
      told += std::to_string(headers[i]);
      told += i == 0 ? ": data.bin (" : ": hello.txt (";
      told += words;
      told += "): repaired\n";
    }
    EXPECT_EQ(written.err, told) << to;
    EXPECT_EQ(read_file(folder.path("data.bin")), bytes) << to;
    EXPECT_EQ(read_file(folder.path("hello.txt")), classic_bytes) << to;
    // From a pipe, as PowerShell hands a program its output.
    const testkit::RunResult piped =
        shell_in(folder, "iconv -f UTF-8 -t " + std::string(to) + " mail.txt | \"$DECODE\" -c -");
    EXPECT_EQ(piped.status, 0) << to << ": " << piped.err;
    EXPECT_EQ(piped.out, listed.out) << to;
  }
}

TEST(TextEncoding, DamageInASavedTextIsReportedAtTheLineOfTheText) {
  // A character that is no digit in line 10, and that line lost: the same faults at the same lines
  // as in UTF-8, and nothing written.
  const std::string text = testkit::reference_checked("data.bin", testkit::random_bytes(3000, 5));
  std::size_t line_start = 0;
  for (int line = 1; line < 10; ++line) line_start = text.find("\r\n", line_start) + 2;
  std::string changed = text;
  changed[line_start + 7] = '!';
  std::string lost = text;
  lost.erase(line_start, text.find("\r\n", line_start) + 2 - line_start);
  struct Case {
    std::string text;
    std::string fault;  // the words of the fault in UTF-8, after "vimbro-decode: utf8.txt:"
  };
  for (const Case& c :
       {Case{changed, "10: character outside \"0\" to \"o\" in column 8\n"},
        Case{lost, "63: 2949 bytes decoded, 3000 encoded: a body line was lost or added on the way\n"}}) {
    TempDir folder;
    write_file(folder.path("utf8.txt"), c.text);
    const testkit::RunResult utf8 = decode_in(folder, {"-c", "utf8.txt"});
    ASSERT_EQ(utf8.status, 1);
    ASSERT_EQ(utf8.err, "vimbro-decode: utf8.txt:" + c.fault);
    for (const char* to : kTargets) {
      converted(folder, "utf8.txt", to, "saved.txt");
      const testkit::RunResult result = decode_in(folder, {"saved.txt"});
      EXPECT_EQ(result.status, 1) << to;
      EXPECT_EQ(result.err, "vimbro-decode: saved.txt:" + c.fault) << to;
      EXPECT_FALSE(testkit::exists(folder.path("data.bin"))) << to;
    }
  }
}

TEST(TextEncoding, TextsOfTwoEncodingsJoinedByCatAreEachDecoded) {
  // A text saved as UTF-16 or UTF-32 and one in UTF-8, joined by cat in either order (into a file
  // and through a pipe): both files written, each section listed with the encoding it was read in,
  // and the header lines told at the lines of the joined text.
  const std::string bytes = testkit::random_bytes(3000, 21);
  const std::string classic_bytes = "Hello, text-only world!\n";
  const std::string saved = testkit::reference_checked("data.bin", bytes);
  const std::string plain = testkit::reference_encoding("hello.txt", classic_bytes);
  for (const char* to : {"UTF-16", "UTF-16BE", "UTF-32LE"}) {
    for (const bool saved_first : {true, false}) {
      TempDir folder;
      write_file(folder.path("saved-utf8.txt"), saved);
      write_file(folder.path("plain.vim"), plain);
      const std::string words = converted(folder, "saved-utf8.txt", to, "saved.txt");
      const std::string order = saved_first ? "saved.txt plain.vim" : "plain.vim saved.txt";
      const std::string where = std::string(to) + (saved_first ? ", saved first" : ", saved last");
      const testkit::RunResult listed = shell_in(folder, "cat " + order + " | \"$DECODE\" -c -");
      EXPECT_EQ(listed.status, 0) << where << ": " << listed.err;
      const std::string data_line = "data.bin: 3,000 bytes, checked (" + words + ")\n";
      const std::string hello_line = "hello.txt: 24 bytes, not checked\n";
      EXPECT_EQ(listed.out, saved_first ? data_line + hello_line : hello_line + data_line) << where;
      EXPECT_EQ(listed.err, "") << where;
      // Written, from the joined file, and told at the line of its header.
      const testkit::RunResult joined = shell_in(folder, "cat " + order + " > joined.txt");
      ASSERT_EQ(joined.status, 0);
      const std::vector<std::size_t> headers = header_lines(saved_first ? saved + plain : plain + saved);
      ASSERT_EQ(headers.size(), 2u);
      const testkit::RunResult written = decode_in(folder, {"--verbose", "joined.txt"});
      EXPECT_EQ(written.status, 0) << where << ": " << written.err;
      const std::string data_told =
          "vimbro-decode: joined.txt:" + std::to_string(headers[saved_first ? 0 : 1]) + ": data.bin (" +
          words + "): repaired\n";
      // (--verbose tells the sections that needed a repair: the UTF-8 one needed none.)
      EXPECT_EQ(written.err, data_told) << where;
      EXPECT_EQ(read_file(folder.path("data.bin")), bytes) << where;
      EXPECT_EQ(read_file(folder.path("hello.txt")), classic_bytes) << where;
    }
  }
}

TEST(TextEncoding, ATextInAnotherEncodingThatCannotBeToldIsAFault) {
  // A UTF-8 mail, its first line no line of the format, after a text saved as UTF-16: read as
  // UTF-16 it is no text, and the run says so at the line where it begins (status 1), after the
  // file of the first text.
  const std::string bytes = testkit::random_bytes(500, 8);
  const std::string saved = testkit::reference_checked("data.bin", bytes);
  TempDir folder;
  write_file(folder.path("saved-utf8.txt"), saved);
  write_file(folder.path("mail.txt"),
             "Hi,\r\nthe file:\r\n" + testkit::reference_encoding("hello.txt", "hi\n"));
  converted(folder, "saved-utf8.txt", "UTF-16LE", "saved.txt");
  const testkit::RunResult result = shell_in(folder, "cat saved.txt mail.txt | \"$DECODE\" -");
  EXPECT_EQ(result.status, 1) << result.err;
  const auto line = static_cast<std::size_t>(std::count(saved.begin(), saved.end(), '\n')) + 1;
  EXPECT_EQ(result.err,
            "vimbro-decode: -:" + std::to_string(line) +
                ": a text in UTF-8 where the input is read in another encoding: its sections are not "
                "read; decode that text on its own\n");
  EXPECT_EQ(read_file(folder.path("data.bin")), bytes);
  EXPECT_FALSE(testkit::exists(folder.path("hello.txt")));
}

}  // namespace
}  // namespace decode_test
