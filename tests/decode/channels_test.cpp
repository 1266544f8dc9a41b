// Texts that went through real channels, through vimbro-decode: decoded to the original file,
// listed by -c with what was undone, silent otherwise; damage in them reported at its line with
// nothing written; and a reply that holds a section and its quoted copy.
#include <gtest/gtest.h>

#include <functional>

#include "channels.h"
#include "decode_run.h"
#include "grouped.h"
#include "reference.h"

namespace decode_test {
namespace {

using testkit::ChannelText;
using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

struct Channel {
  std::function<void(ChannelText&)> apply;
  std::string words;        // what -c says was undone, for a text with a full line
  std::string words_empty;  // for an empty file, whose one body line is empty: nothing to cut
};

const Channel kChannels[] = {
    {[](ChannelText& t) { testkit::quote(t, "> "); }, "quoted with \"> \"", "quoted with \"> \""},
    {[](ChannelText& t) {
       testkit::cut(t, 60);
       testkit::quote(t, "> ");
     },
     "quoted with \"> \", lines cut at 60", "quoted with \"> \""},
    {[](ChannelText& t) {
       testkit::quote(t, "    ");
       testkit::add_byte_order_mark(t);
     },
     "indented by 4 blanks, byte-order mark", "indented by 4 blanks, byte-order mark"},
    {[](ChannelText& t) { testkit::cut(t, 20); }, "lines cut at 20", ""},
    {[](ChannelText& t) {
       testkit::cut(t, 40);
       testkit::quote(t, "\t");
     },
     "indented by 1 tab, lines cut at 40", "indented by 1 tab"},
};

std::string channel_text_of(const std::string& encoded, const Channel& channel, std::string_view line_end) {
  ChannelText text = testkit::channel_text(encoded);
  channel.apply(text);
  return testkit::joined(text, line_end) + std::string(line_end);
}

TEST(Channels, DecodedToTheOriginalListedWithWhatWasUndoneAndSilentOtherwise) {
  TempDir folder;
  for (const Channel& channel : kChannels) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{52}, std::size_t{4096}}) {
      const std::string original = testkit::random_bytes(n, static_cast<unsigned>(n) + 1);
      // (Built in two steps: g++ 12 warns wrongly of an overlap in "d" + to_string in Release.)
      std::string name = "d";
      name += std::to_string(n) + ".bin";
      for (const std::string_view line_end : {"\n", "\r\n"}) {
        write_file(folder.path("in.txt"),
                   channel_text_of(testkit::reference_checked(name, original), channel, line_end));
        const std::string& words = n == 0 ? channel.words_empty : channel.words;
        const std::string listed = name + ": " + testkit::grouped(n) + " bytes, checked" +
                                   (words.empty() ? "" : " (" + words + ")") + "\n";
        testkit::RunResult check = decode_in(folder, {"-c", "in.txt"});
        EXPECT_EQ(check.status, 0) << channel.words << " " << n << ": " << check.err;
        EXPECT_EQ(check.out, listed);
        testkit::RunResult result = decode_in(folder, {"in.txt"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(folder.path(name)), original) << channel.words << " " << n;
        testkit::remove_file(folder.path(name));
      }
    }
  }
}

TEST(Channels, DamageIsReportedAtItsLineAndNothingIsWritten) {
  TempDir folder;
  const std::string encoded = testkit::reference_checked("data.bin", testkit::random_bytes(400, 2));
  for (const Channel& channel : kChannels) {
    // A digit out of range in the third body line, a body line shortened, a frame missing.
    ChannelText bad_digit = testkit::channel_text(encoded);
    bad_digit.lines[5][30] = '\x7f';
    channel.apply(bad_digit);
    ChannelText shortened = testkit::channel_text(encoded);
    shortened.lines[5].erase(10, 1);
    channel.apply(shortened);
    ChannelText unframed = testkit::channel_text(encoded);
    channel.apply(unframed);
    std::size_t bare = 0;  // a body line (from 1) of the third original body line
    for (std::size_t i = 0; i < unframed.lines.size() && bare == 0; ++i)
      if (unframed.origin[i] == 5) bare = i + 1;
    unframed.lines[bare - 1].erase(0, unframed.frame.size());
    std::size_t digit_line = 0, digit_column = 0;
    for (std::size_t i = 0; i < bad_digit.lines.size(); ++i)
      if (const std::size_t at = bad_digit.lines[i].find('\x7f'); at != std::string::npos)
        digit_line = i + 1, digit_column = at + 1;
    struct Case {
      std::string text;
      std::string message;
    };
    std::vector<Case> cases = {
        {testkit::joined(bad_digit, "\r\n"), "in.txt:" + std::to_string(digit_line) +
                                                 ": character outside \"0\" to \"o\" in column " +
                                                 std::to_string(digit_column)},
    };
    if (!unframed.frame.empty())
      cases.push_back({testkit::joined(unframed, "\n"),
                       "in.txt:" + std::to_string(bare) +
                           ": line without the frame that stands before its section's header"});
    for (const Case& c : cases) {
      write_file(folder.path("in.txt"), c.text);
      testkit::RunResult result = decode_in(folder, {"in.txt"});
      EXPECT_EQ(result.status, 1) << channel.words;
      EXPECT_EQ(result.err, "vimbro-decode: " + c.message + "\n") << channel.words;
      EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"in.txt"});
    }
    // The shortened line is told where its damage shows: one of its own lines or the next.
    write_file(folder.path("in.txt"), testkit::joined(shortened, "\n"));
    testkit::RunResult result = decode_in(folder, {"in.txt"});
    EXPECT_EQ(result.status, 1) << channel.words;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < shortened.lines.size(); ++i)
      if (shortened.origin[i] == 5) last = i + 1, first = first == 0 ? i + 1 : first;
    const std::string prefix = "vimbro-decode: in.txt:";
    ASSERT_TRUE(result.err.starts_with(prefix)) << result.err;
    const std::size_t line = std::stoul(result.err.substr(prefix.size()));
    EXPECT_GE(line, first) << channel.words << ": " << result.err;
    EXPECT_LE(line, last + 1) << channel.words << ": " << result.err;
    EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"in.txt"});
  }
}

std::string quoted(const std::string& text, const std::string& frame) {
  ChannelText lines = testkit::channel_text(text);
  testkit::quote(lines, frame);
  return testkit::joined(lines, "\r\n");
}

TEST(Channels, AReplyWithTheSectionAndItsQuotedCopyDecodesOnce) {
  TempDir folder;
  const std::string original = testkit::random_bytes(3000, 5);
  const std::string encoded = testkit::reference_checked("hello.bin", original);
  // The section's 64 lines (the header on line 2), then two lines, then its quoted copy (its
  // header on line 68), then two lines and the copy quoted twice (its header on line 134).
  const std::string reply = encoded + "\r\nOn Monday you wrote:\r\n" + quoted(encoded, "> ") +
                            ">\r\n> > and before:\r\n" + quoted(encoded, "> > ") + "\r\n";
  write_file(folder.path("reply.txt"), reply);
  const std::string listed =
      "hello.bin: 3,000 bytes, checked\n"
      "hello.bin: 3,000 bytes, checked (quoted with \"> \"), a copy of the section at line 2\n"
      "hello.bin: 3,000 bytes, checked (quoted with \"> > \"), a copy of the section at line 2\n";
  // From a file, read again to compare, and from standard input, compared by digests.
  for (const bool piped : {false, true}) {
    const std::vector<std::string> input = {piped ? "-" : "reply.txt"};
    const testkit::RunOptions from = {.stdin_path = piped ? folder.path("reply.txt") : "/dev/null"};
    std::vector<std::string> arguments = {"-c"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    testkit::RunResult check = decode_in(folder, arguments, from);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, listed);
    testkit::RunResult result = decode_in(folder, input, from);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(folder.path("hello.bin")), original);
    testkit::remove_file(folder.path("hello.bin"));
    arguments = {"-o", "-"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    testkit::RunResult streamed = decode_in(folder, arguments, from);
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out, original) << piped;
    // --verbose says what it undid and which sections it did not write again; the file is the same.
    arguments = {"--verbose"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    testkit::RunResult verbose = decode_in(folder, arguments, from);
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    const std::string shown = piped ? "-" : "reply.txt";
    EXPECT_EQ(verbose.err, "vimbro-decode: " + shown +
                               ":68: hello.bin (quoted with \"> \"), a copy of the section at line 2, "
                               "not written again\n"
                               "vimbro-decode: " +
                               shown +
                               ":134: hello.bin (quoted with \"> > \"), a copy of the section at line 2, "
                               "not written again\n");
    EXPECT_EQ(read_file(folder.path("hello.bin")), original);
    testkit::remove_file(folder.path("hello.bin"));
  }
}

TEST(Channels, AQuotedSectionWithOtherBytesIsTheConflictTwoSectionsAre) {
  TempDir folder;
  const std::string first = testkit::random_bytes(300, 6);
  std::string second = first;
  second[299] = static_cast<char>(second[299] ^ 1);  // the very last byte differs
  const std::string text = testkit::reference_encoding("x.bin", first) + "\r\n" +
                           quoted(testkit::reference_encoding("x.bin", second), "> ") + "\r\n";
  write_file(folder.path("in.txt"), text);
  const std::string header =
      std::to_string(testkit::channel_text(testkit::reference_encoding("x.bin", first)).lines.size() + 1);
  for (const bool piped : {false, true}) {
    const std::string input = piped ? "-" : "in.txt";
    const testkit::RunOptions from = {.stdin_path = piped ? folder.path("in.txt") : "/dev/null"};
    // A file written by this run is never replaced, -f or not: the second is refused.
    const std::string refused = "vimbro-decode: " + input + ":" + header + ": x.bin was written from " +
                                input + ":1 in this run; not replaced\n";
    testkit::RunResult result = decode_in(folder, {input}, from);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, refused);
    EXPECT_EQ(read_file(folder.path("x.bin")), first);
    testkit::remove_file(folder.path("x.bin"));
    result = decode_in(folder, {"-f", input}, from);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, refused);
    EXPECT_EQ(read_file(folder.path("x.bin")), first);
    // -f replaces a file that was there before the run.
    write_file(folder.path("x.bin"), "before");
    result = decode_in(folder, {"-f", input}, from);
    EXPECT_EQ(result.err, refused);
    EXPECT_EQ(read_file(folder.path("x.bin")), first);
    testkit::remove_file(folder.path("x.bin"));
    result = decode_in(folder, {"-c", input}, from);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "x.bin: 300 bytes, not checked\nx.bin: 300 bytes, not checked (quoted with \"> \")\n");
    result = decode_in(folder, {"-o", "-", input}, from);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, first);
    EXPECT_EQ(result.err, "vimbro-decode: " + input + ":" + header +
                              ": second section \"x.bin\", but -o names a single output; not decoded\n");
  }
}

}  // namespace
}  // namespace decode_test
