// vimbro-decode at the edges of its streams, one row per case: the command (in bash, with the
// tool's path in $DECODE), the status, words of standard error, and standard output. Closed
// descriptors, a reader that leaves, an output that is the input, write errors, folders at the
// destination, long options, progress; and a write error on a full file system.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <regex>

#include <sys/mount.h>

#include "decode_run.h"
#include "grouped.h"
#include "reference.h"
#include "shell_rows.h"

namespace decode_test {
namespace {

using testkit::read_file;
using testkit::reference_encoding;
using testkit::TempDir;
using testkit::write_file;

using Row = testkit::ShellRow;

const std::string kBig = testkit::random_bytes(1000 * 1000, 41);

testkit::RunResult shell_in(const TempDir& folder, const std::string& script) {
  return testkit::run({"bash", "-c", "DECODE=\"$0\"; " + script, VIMBRO_DECODE_BINARY},
                      {.directory = folder.path()});
}

// Runs row in a folder of its own that holds t.vim (the classic section of "abc" named x.bin),
// one.vim (1 byte, in its envelope) and big.vim (1 MB named big.bin).
void check(const Row& row) {
  TempDir folder;
  write_file(folder.path("t.vim"), reference_encoding("x.bin", "abc"));
  write_file(folder.path("one.vim"), testkit::reference_checked("one.bin", "1"));
  write_file(folder.path("big.vim"), reference_encoding("big.bin", kBig));
  testkit::expect_row(shell_in(folder, row.command), row, "vimbro-decode");
}

TEST(DecodeEdges, StandardDescriptorsClosedOrCut) {
  const Row rows[] = {
      {"\"$DECODE\" -o - t.vim >&-", 1, "vimbro-decode: t.vim:1: standard output: Bad file descriptor", ""},
      {"\"$DECODE\" -c t.vim >&-", 1, "vimbro-decode: standard output: Bad file descriptor", ""},
      {"\"$DECODE\" <&-", 2, "vimbro-decode: -: Bad file descriptor", ""},
      {"\"$DECODE\" -o - <&-", 2, "vimbro-decode: -: Bad file descriptor", ""},
      {"\"$DECODE\" t.vim - <&-; s=$?; cat x.bin; exit $s", 2, "vimbro-decode: -: Bad file descriptor",
       "abc"},
      // Neither is read nor written here.
      {"\"$DECODE\" t.vim <&- >&- && cat x.bin", 0, "", "abc"},
      // The reader chose to stop: no message, and the status of a death by SIGPIPE.
      {"\"$DECODE\" -o - big.vim | head -c 10; exit ${PIPESTATUS[0]}", 128 + SIGPIPE, "", kBig.substr(0, 10)},
      {"cat big.vim | \"$DECODE\" --output=- | head -c 10; exit ${PIPESTATUS[1]}", 128 + SIGPIPE, "",
       kBig.substr(0, 10)},
      // Every other write error is told, naming the output as given, at the line reached.
      {"\"$DECODE\" -o - big.vim > /dev/full", 1, "vimbro-decode: big.vim:", ""},
      {"\"$DECODE\" -o - big.vim > /dev/full", 1, ": standard output: No space left on device", ""},
      {"\"$DECODE\" -o /dev/full big.vim", 1, ": /dev/full: No space left on device", ""},
      {"\"$DECODE\" -o /dev/full t.vim", 1, "vimbro-decode: t.vim:4: /dev/full: No space left on device", ""},
  };
  for (const Row& row : rows) check(row);
}

TEST(DecodeEdges, OutputsThatCannotBeAndOutputsThatAreTheInput) {
  const Row rows[] = {
      {"cp big.vim f && \"$DECODE\" -o - f >> f; s=$?; cmp f big.vim && exit $s", 1,
       "vimbro-decode: f: input file is output file", ""},
      {"cp big.vim f && \"$DECODE\" --out - t.vim - < f >> f; s=$?; cmp f big.vim && exit $s", 1,
       "vimbro-decode: -: input file is output file", ""},
      // A section named as one of the inputs never replaces the text it came from, -f or not.
      {"\"$DECODE\" -c t.vim > /dev/null && cp t.vim x.bin && \"$DECODE\" -f x.bin; s=$?; cmp x.bin t.vim && "
       "exit $s",
       1, "vimbro-decode: x.bin:1: x.bin: input file is output file; not replaced", ""},
      {"cp t.vim x.bin && ln -s x.bin y && \"$DECODE\" -f -o y y; s=$?; cmp x.bin t.vim && exit $s", 1,
       "vimbro-decode: y:1: y: input file is output file; not replaced", ""},
      // A folder where the file would go: no -f can help.
      {"mkdir x.bin && \"$DECODE\" t.vim", 1, "vimbro-decode: t.vim:1: x.bin is a folder; not replaced", ""},
      {"mkdir x.bin && \"$DECODE\" -f t.vim", 1, "vimbro-decode: t.vim:1: x.bin is a folder; not replaced",
       ""},
      {"mkdir d && \"$DECODE\" --force -o d t.vim", 1, "vimbro-decode: t.vim:1: d is a folder; not replaced",
       ""},
      // A symbolic link to a folder is replaced with -f, never followed.
      {"mkdir d && ln -s d x.bin && \"$DECODE\" t.vim", 1,
       "x.bin exists; not replaced (use -f to replace it)", ""},
      {"mkdir d && ln -s d x.bin && \"$DECODE\" -f t.vim && cat x.bin && ls d", 0, "", "abc"},
  };
  for (const Row& row : rows) check(row);
}

TEST(DecodeEdges, LongOptionsSizesAndProgress) {
  const std::string size = testkit::grouped(reference_encoding("big.bin", kBig).size());
  const Row rows[] = {
      {"\"$DECODE\" -c one.vim t.vim", 0, "", "one.bin: 1 byte, checked\nx.bin: 3 bytes, not checked\n"},
      {"\"$DECODE\" --check one.vim --che t.vim", 0, "",
       "one.bin: 1 byte, checked\nx.bin: 3 bytes, not checked\n"},
      // A section that no envelope checks is refused when a check is required: nothing written.
      {"\"$DECODE\" --require-check one.vim t.vim; s=$?; cat one.bin; test ! -e x.bin && exit $s", 1,
       "vimbro-decode: t.vim:1: x.bin: not checked; refused (--require-check)", "1"},
      {"\"$DECODE\" --req -c t.vim", 1,
       "vimbro-decode: t.vim:1: x.bin: not checked; refused (--require-check)",
       "x.bin: 3 bytes, not checked\n"},
      {"\"$DECODE\" --require-check -o - one.vim", 0, "", "1"},
      {"\"$DECODE\" --output=- t.vim", 0, "", "abc"},
      {"\"$DECODE\" --output - --force t.vim", 0, "", "abc"},
      {"\"$DECODE\" --ou=o t.vim && cat o", 0, "", "abc"},
      {"\"$DECODE\" -- t.vim", 0, "", std::nullopt},
      {"\"$DECODE\" --silent t.vim", 2, "vimbro-decode: unrecognized option '--silent'", ""},
      // No line of its own is to blame: no line number.
      {"\"$DECODE\" < /dev/null", 1, "vimbro-decode: -: no encoded section found", ""},
      // The last line says all of the text was read, of a size known beforehand.
      {"\"$DECODE\" --progress -o out big.vim && cmp out <(\"$DECODE\" -o - big.vim)", 0,
       "vimbro-decode: " + size + " of " + size + " bytes (100%)", ""},
      {"cat big.vim | \"$DECODE\" -p -o - | cmp - <(\"$DECODE\" -o - big.vim)", 0,
       "vimbro-decode: " + size + " bytes in ", ""},
  };
  for (const Row& row : rows) check(row);
}

// The line of "FILE:LINE: " in a message.
std::size_t line_of(const std::string& message) {
  std::smatch match;
  if (!std::regex_search(message, match, std::regex(":([0-9]+): "))) return 0;
  return std::stoul(match[1]);
}

TEST(DecodeEdges, AFullFileSystemStopsTheSectionWhereItFilled) {
  TempDir folder;
  const std::string small = folder.path("small");
  testkit::make_folder(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (not root, or in a container that forbids it)";
  // 4 MiB in 82,000 lines, 16 times what the file system holds.
  const std::string bytes = testkit::random_bytes(4 << 20, 42);
  write_file(folder.path("big.vim"), reference_encoding("big.bin", bytes));
  const testkit::RunResult result = decode_in(folder, {"-o", "small/out.bin", "big.vim"});
  const bool left_nothing = testkit::files_in(small).empty();
  ::umount(small.c_str());
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("vimbro-decode: big.vim:")) << result.err;
  EXPECT_TRUE(result.err.ends_with(": small/out.bin: No space left on device\n")) << result.err;
  // Stopped within a unit of output (128 KiB, 2,570 lines) of where the space ran out, and far
  // from the end marker.
  const std::size_t lines_held = 256 * 1024 / 51;
  EXPECT_GT(line_of(result.err), lines_held / 2) << result.err;
  EXPECT_LT(line_of(result.err), lines_held + 3 + (128 * 1024 + 64 * 1024) / 51) << result.err;
  EXPECT_TRUE(left_nothing);
}

}  // namespace
}  // namespace decode_test
