// vimbro-encode at the edges of its streams, one row per case: the command (in bash, with the
// tool's path in $ENCODE), the status, words of standard error, and standard output. Closed
// descriptors, a reader that leaves, an output that is the input, long options, several files.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "encode_run.h"
#include "grouped.h"
#include "reference.h"
#include "shell_rows.h"

namespace encode_test {
namespace {

using testkit::read_file;
using testkit::reference_checked;
using testkit::TempDir;
using testkit::write_file;

using Row = testkit::ShellRow;

const std::string kHello = "Hello, text-only world!\n";
const std::string kBig = testkit::random_bytes(1000 * 1000, 31);

// Runs row in a folder of its own that holds a, b, big.bin and hello.txt.
void check(const Row& row) {
  TempDir folder;
  write_file(folder.path("hello.txt"), kHello);
  write_file(folder.path("a"), "abc");
  write_file(folder.path("b"), "defg");
  write_file(folder.path("big.bin"), kBig);
  testkit::expect_row(shell_in(folder, row.command), row, "vimbro-encode");
}

TEST(EncodeEdges, StandardDescriptorsClosedOrCut) {
  const std::string text = reference_checked("big.bin", kBig);
  const Row rows[] = {
      // Closed standard output: the text would have gone nowhere.
      {"\"$ENCODE\" hello.txt >&-", 1, "vimbro-encode: standard output: Bad file descriptor", ""},
      {"\"$ENCODE\" -o - hello.txt >&-", 1, "vimbro-encode: standard output: Bad file descriptor", ""},
      // Closed standard input cannot be read: no section, so no end marker.
      {"\"$ENCODE\" -n x <&-", 2, "vimbro-encode: standard input: Bad file descriptor", ""},
      {"\"$ENCODE\" -n x -o out <&-; s=$?; ls; exit $s", 2, "standard input: Bad file descriptor",
       "a\nb\nbig.bin\nhello.txt\n"},
      // A closed standard input is no matter when it is not read.
      {"\"$ENCODE\" hello.txt <&- 2>&-", 0, "", reference_checked("hello.txt", kHello)},
      // The reader chose to stop: no message, and the status of a death by SIGPIPE.
      {"\"$ENCODE\" big.bin | head -c 100; exit ${PIPESTATUS[0]}", 128 + SIGPIPE, "", text.substr(0, 100)},
      {"\"$ENCODE\" -o - -n x < big.bin | head -c 100; exit ${PIPESTATUS[0]}", 128 + SIGPIPE, "",
       reference_checked("x", kBig).substr(0, 100)},
      {"\"$ENCODE\" a big.bin | head -c 100; exit ${PIPESTATUS[0]}", 128 + SIGPIPE, "", std::nullopt},
      // Every other write error is told.
      {"\"$ENCODE\" big.bin > /dev/full", 1, "vimbro-encode: standard output: No space left on device", ""},
      {"\"$ENCODE\" -o /dev/full big.bin", 1, "vimbro-encode: /dev/full: No space left on device", ""},
  };
  for (const Row& row : rows) check(row);
}

TEST(EncodeEdges, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
  // Larger than a read block, so that a tool which read its own output would never end.
  const Row rows[] = {
      {"cp big.bin f && \"$ENCODE\" f >> f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
      {"cp big.bin f && \"$ENCODE\" -n x - < f >> f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: standard input: input file is output file", ""},
      {"cp big.bin f && \"$ENCODE\" a f b 1<> f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
      {"cp big.bin f && ln f g && \"$ENCODE\" g >> f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: g: input file is output file", ""},
      // Parts read their input twice: the second pass would read what the first part wrote.
      {"cp big.bin f && \"$ENCODE\" --part-size=4k -o - f >> f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
      {"cp big.bin f && \"$ENCODE\" --part-size=4k -n x -o - - < f >> f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: standard input: input file is output file", ""},
      // A file named by -o that is an input (by a link, another name) is never replaced by its
      // own text, -f or not.
      {"cp big.bin f && \"$ENCODE\" -f -o f f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
      {"cp big.bin f && \"$ENCODE\" -o f a f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
      {"cp big.bin f && ln -s f g && \"$ENCODE\" -f -o g f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
      {"cp big.bin f && ln f g && \"$ENCODE\" -f -o g f; s=$?; cmp f big.bin && exit $s", 1,
       "vimbro-encode: f: input file is output file", ""},
  };
  for (const Row& row : rows) check(row);
}

TEST(EncodeEdges, LongOptionsAndSeveralFiles) {
  const std::string a = testkit::reference_encoding("a", "abc");
  const std::string b = testkit::reference_encoding("b", "defg");
  const auto place = [](const std::string& name, const std::string& bytes, std::uint64_t i, std::uint64_t n) {
    return reference_checked(name, bytes, i, n);
  };
  const Row rows[] = {
      {"\"$ENCODE\" --name=x --output - hello.txt", 0, "", reference_checked("x", kHello)},
      {"\"$ENCODE\" --na x --out=o hello.txt && \"$ENCODE\" --output o --force --name y a; cat o", 0, "",
       reference_checked("y", "abc")},
      {"\"$ENCODE\" hello.txt -- -", 2, "standard input has no name; encode it alone", ""},
      {"\"$ENCODE\" --nam= hello.txt", 2, "vimbro-encode: the name given with -n is empty", ""},
      // Each section is what its file alone gives, in its envelope, which says its place; without
      // the envelope a line end parts two of them.
      {"\"$ENCODE\" a b", 0, "", place("a", "abc", 1, 2) + place("b", "defg", 2, 2)},
      {"\"$ENCODE\" b a b", 0, "",
       place("b", "defg", 1, 3) + place("a", "abc", 2, 3) + place("b", "defg", 3, 3)},
      {"\"$ENCODE\" -o both a b && cat both", 0, "", place("a", "abc", 1, 2) + place("b", "defg", 2, 2)},
      {"\"$ENCODE\" --no-check a b", 0, "", a + "\r\n" + b},
      {"\"$ENCODE\" b --no-c a b", 0, "", b + "\r\n" + a + "\r\n" + b},
      {"\"$ENCODE\" -n x a b", 2, "vimbro-encode: -n names one file, but 2 are given", ""},
      // An input that cannot be opened is told and left out, as cat and gzip go on to the next:
      // the others are encoded, their places counted without it, and the status is 2 at the end.
      {"\"$ENCODE\" -o both a missing b; s=$?; cat both; rm both; exit $s", 2,
       "vimbro-encode: missing: No such file or directory",
       place("a", "abc", 1, 2) + place("b", "defg", 2, 2)},
      {"\"$ENCODE\" missing a b", 2, "vimbro-encode: missing: No such file or directory",
       place("a", "abc", 1, 2) + place("b", "defg", 2, 2)},
      {"\"$ENCODE\" a b missing", 2, "vimbro-encode: missing: No such file or directory",
       place("a", "abc", 1, 2) + place("b", "defg", 2, 2)},
      {"\"$ENCODE\" --no-check a missing b", 2, "vimbro-encode: missing: No such file or directory",
       a + "\r\n" + b},
      // With none left, nothing is written, not even an -o file.
      {"\"$ENCODE\" -o both missing; s=$?; ls; exit $s", 2,
       "vimbro-encode: missing: No such file or directory", "a\nb\nbig.bin\nhello.txt\n"},
      // A failed read: the section has no end marker, and no section follows.
      {"\"$ENCODE\" a /proc/self/mem b", 1, "vimbro-encode: /proc/self/mem: Input/output error",
       place("a", "abc", 1, 3) + testkit::reference_envelope_line("+++ZQText: check xxh128 section 2/3") +
           "+++ZQFile: /proc/self/mem\r\n+++ZQBegin+++\r\n"},
      {"\"$ENCODE\" -o both a /proc/self/mem; s=$?; ls; exit $s", 1, "/proc/self/mem: Input/output error",
       "a\nb\nbig.bin\nhello.txt\n"},
  };
  for (const Row& row : rows) check(row);
}

TEST(EncodeEdges, ProgressChangesNoByteOfTheText) {
  const std::string size = testkit::grouped(kBig.size());
  const Row rows[] = {
      // The last line says all of the input was read, of a size known beforehand.
      {"\"$ENCODE\" --progress big.bin > p.vim && cmp p.vim <(\"$ENCODE\" big.bin)", 0,
       "vimbro-encode: " + size + " of " + size + " bytes (100%)", ""},
      {"\"$ENCODE\" -p -o p.vim a big.bin && cmp p.vim <(\"$ENCODE\" a big.bin)", 0,
       "vimbro-encode: " + testkit::grouped(kBig.size() + 3) + " of " + testkit::grouped(kBig.size() + 3) +
           " bytes",
       ""},
      // From a pipe the size is not known.
      {"cat big.bin | \"$ENCODE\" -p -n big.bin | cmp - <(\"$ENCODE\" big.bin)", 0,
       "vimbro-encode: " + size + " bytes in ", ""},
  };
  for (const Row& row : rows) check(row);
}

}  // namespace
}  // namespace encode_test
