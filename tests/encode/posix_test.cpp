// vimbro-encode where only POSIX can show it: names that are not UTF-8, shell pipes, devices,
// symbolic links, full devices, read errors, SIGKILL, and scratch files that cannot be made or
// fill up.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "encode_run.h"
#include "reference.h"
#include "vimbro/encoder.h"

namespace encode_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

TEST(EncodeOutput, NamesGoIntoTheHeaderAsGiven) {
  TempDir folder;
  ::mkdir(folder.path("sub dir").c_str(), 0755);
  for (const std::string name : {"a b.txt",
                                 "\xc3\x9c"
                                 "bersicht.txt",
                                 "sub dir/x\xff\x80 y", "./-dash"}) {
    write_file(folder.path(name), testkit::random_bytes(120, 5));
    testkit::RunResult result = encode_in(folder, {"--", name});
    EXPECT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(result.out,
              testkit::reference_envelope(vimbro_text(folder, name), name, testkit::random_bytes(120, 5)))
        << name;
  }
  // -n names the header whatever the input is.
  write_file(folder.path("data"), "abcde");
  testkit::RunResult result = encode_in(folder, {"-n", "C:\\DATA\\IN.TXT", "data"});
  EXPECT_EQ(result.out, testkit::reference_checked("C:\\DATA\\IN.TXT", "abcde"));
}

// The trailer's check value is what xxHash's own tool prints (asked for through sh).
TEST(EncodeOutput, TheTrailersCheckValueIsWhatXxh128sumPrints) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(100000, 17);
  write_file(folder.path("data.bin"), bytes);
  testkit::RunResult sum = testkit::run(
      {"sh", "-c", "command -v xxh128sum > /dev/null && xxh128sum data.bin"}, {.directory = folder.path()});
  if (sum.status != 0) GTEST_SKIP() << "xxh128sum is not installed (Debian's xxhash)";
  testkit::RunResult result = encode_in(folder, {"data.bin"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string field = "+++ZQCheck: size 100000 xxh128 " + sum.out.substr(0, 32) + " name ";
  EXPECT_NE(result.out.find(field), std::string::npos) << sum.out;
}

// (A Windows command line holds at most 32,767 characters, so this name cannot reach the program
// there.)
TEST(EncodeOutput, ANameLongerThanAHeaderLineHoldsIsAUsageError) {
  TempDir folder;
  write_file(folder.path("in"), "abc");
  // One byte more than a header line of 64 KiB holds; the longest that fits is taken.
  testkit::RunResult result = encode_in(folder, {"-n", std::string(65526, 'n'), "in"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "vimbro-encode: the name given with -n is longer than 65,525 bytes\n"
            "Try 'vimbro-encode --help' for more information.\n");
  EXPECT_EQ(result.out, "");
  result = encode_in(folder, {"-n", std::string(65525, 'n'), "in"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, testkit::reference_checked(std::string(65525, 'n'), "abc"));
}

// A missing input named by bytes that are no UTF-8 is told with those bytes escaped, whatever the
// locale: a message never writes them raw to a terminal.
TEST(EncodeOutput, AMissingInputThatIsNoUtf8IsToldEscaped) {
  testkit::TempDir folder;
  const testkit::RunResult result = encode_in(folder, {"-n", "x", "no\xffsuch"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "vimbro-encode: no\\xffsuch: No such file or directory\n");
  EXPECT_TRUE(result.out.empty());
}

TEST(EncodeOutput, StandardInputFromAPipeAndBackThroughTheDecoder) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(3 * 1000 * 1000 + 1, 6);
  write_file(folder.path("big.bin"), bytes);
  // Through a pipe the reads come in pieces of every size; the text is the same.
  testkit::RunResult result = shell_in(folder, "cat big.bin | \"$ENCODE\" -n big.bin > piped.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("piped.txt")), testkit::reference_checked("big.bin", bytes));
  result = shell_in(folder, "cat big.bin | \"$ENCODE\" -n x - | \"$DECODE\" -o - > back.bin");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("back.bin")), bytes);
  // A file written with -o decodes under its header name.
  ::mkdir(folder.path("received").c_str(), 0755);
  result = shell_in(folder, "\"$ENCODE\" -o sent.txt big.bin && cd received && \"$DECODE\" ../sent.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("received/big.bin")), bytes);
}

TEST(EncodeOutput, DevicesNamedByOAreWrittenInPlace) {
  TempDir folder;
  write_file(folder.path("in"), "abc");
  testkit::RunResult result = encode_in(folder, {"-o", "/dev/null", "in"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat status;
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  // "-o -" is standard output.
  result = encode_in(folder, {"-o", "-", "in"});
  EXPECT_EQ(result.out, testkit::reference_checked("in", "abc"));
}

TEST(EncodeFailures, AReadErrorLeavesNoFile) {
  TempDir folder;
  // Reading a process's memory from address 0 fails with EIO.
  testkit::RunResult result = encode_in(folder, {"-o", "out", "/proc/self/mem"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: /proc/self/mem: Input/output error\n");
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
  result = encode_in(folder, {"-n", "x"}, {.stdin_path = "/proc/self/mem"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: standard input: Input/output error\n");
  EXPECT_EQ(result.out.find("+++ZQEnd+++"), std::string::npos);
}

TEST(EncodeFailures, KilledWhileReadingAnEndlessPipeItLeavesNoFile) {
  TempDir folder;
  // The output is written unnamed: SIGKILL, which no program can catch, leaves nothing.
  // It is killed once its unnamed file holds something (waiting at most 10 s for that).
  testkit::RunResult result = shell_in(folder,
                                       "\"$ENCODE\" -n endless -o out < <(yes) & pid=$!; size=0; "
                                       "for i in $(seq 100); do sleep 0.1; "
                                       "size=$(stat -L -c %s /proc/$pid/fd/3 2> /dev/null || echo 0); "
                                       "[ \"$size\" -gt 1000 ] && break; done; "
                                       "kill -KILL $pid; wait $pid; echo \"$? $size\"");
  std::istringstream said(result.out);
  int status = 0;
  long long written = 0;
  said >> status >> written;
  EXPECT_EQ(status, 128 + SIGKILL) << result.out << result.err;
  EXPECT_GT(written, 1000) << "the encoder was writing when it was killed";
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
}

TEST(EncodeOutput, SymbolicLinksAtTheDestinationAreNeverFollowed) {
  TempDir folder;
  write_file(folder.path("in"), "abc");
  testkit::RunResult result;
  write_file(folder.path("target"), "target stays");
  ::symlink("target", folder.path("link").c_str());
  ::symlink("nowhere", folder.path("dangling").c_str());
  for (const std::string destination : {"link", "dangling"}) {
    result = encode_in(folder, {"-o", destination, "in"});
    EXPECT_EQ(result.status, 1) << destination;
  }
  EXPECT_FALSE(testkit::exists(folder.path("nowhere")));
  result = encode_in(folder, {"-fo", "link", "in"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat status;
  ASSERT_EQ(::lstat(folder.path("link").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(read_file(folder.path("target")), "target stays");
  EXPECT_EQ(testkit::files_in(folder.path()), (std::vector<std::string>{"dangling", "in", "link", "target"}));
}

TEST(EncodeFailures, AFullOutputIsReported) {
  TempDir folder;
  write_file(folder.path("in"), testkit::random_bytes(100000, 1));
  testkit::RunResult result = encode_in(folder, {"in"}, {.stdout_path = "/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: standard output: No space left on device\n");
  result = encode_in(folder, {"-o", "/dev/full", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: /dev/full: No space left on device\n");
}

// The repair data is made in scratch files: the text from a file and from a pipe is the
// library's, made in memory, for bodies within a batch and over several.
TEST(EncodeOutput, RepairDataFromAFileAndAPipeIsTheTextMadeInMemory) {
  TempDir folder;
  for (const std::size_t size : {std::size_t{0}, std::size_t{6529}, std::size_t{300000},
                                 std::size_t{vimbro::Encoder::kStoreBatchBytes + 1000}}) {
    const std::string bytes = testkit::random_bytes(size, static_cast<unsigned>(size));
    write_file(folder.path("in"), bytes);
    vimbro::EncodeOptions options;
    options.repair = 7;
    options.size = size;
    const std::string expected = *vimbro::encode("in", bytes, options);
    const testkit::RunResult from_file = encode_in(folder, {"-r", "7", "in"});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_TRUE(from_file.out == expected) << "from a file, size " << size;
    const testkit::RunResult piped = shell_in(folder, "cat in | \"$ENCODE\" -r 7 -n in");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expected) << "from a pipe, size " << size;
  }
}

// A folder for temporary files where the scratch files cannot be made: a message, status 1, and
// no output, from a file and from a pipe (which is read whole into a scratch file first).
TEST(EncodeFailures, RepairDataWithoutScratchFilesLeavesNoFile) {
  TempDir folder;
  write_file(folder.path("in"), testkit::random_bytes(200000, 8));
  write_file(folder.path("plain"), "not a folder");
  struct Case {
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {{folder.path("missing"), "No such file or directory"},
                        {folder.path("plain"), "Not a directory"}};
  for (const Case& c : cases) {
    const std::string variable = "TMPDIR=" + c.folder;
    testkit::RunResult result =
        encode_in(folder, {"-r", "5", "-o", "out", "in"}, {.environment = {variable}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vimbro-encode: in: a scratch file for the repair data: " + c.reason + "\n");
    result = encode_in(folder, {"-r", "5", "in"}, {.environment = {variable}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    result = shell_in(folder, variable + " \"$ENCODE\" -r 5 -n in -o out < <(cat in)");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vimbro-encode: standard input: " + c.reason + "\n");
    EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"in", "plain"}));
  }
}

// A scratch file that fills up (here: a limit on the size of a file, SIGXFSZ ignored): a message,
// status 1, and on standard output the start of the text, without its end marker.
TEST(EncodeFailures, AFullScratchFileEndsTheTextBeforeItsEnd) {
  TempDir folder;
  write_file(folder.path("in"), testkit::random_bytes(2000000, 9));
  const testkit::RunResult whole = encode_in(folder, {"-r", "5", "in"});
  ASSERT_EQ(whole.status, 0);
  // The parity, about 100 kB, outgrows a limit of 64 KiB; the text goes through a pipe, which
  // has none, into a file written without it.
  const testkit::RunResult result = shell_in(
      folder,
      "trap '' XFSZ; ( ulimit -S -f 64; exec \"$ENCODE\" -r 5 in ) | cat > text; exit \"${PIPESTATUS[0]}\"");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: in: a scratch file for the repair data: File too large\n");
  const std::string text = read_file(folder.path("text"));
  EXPECT_LT(text.size(), whole.out.size());
  EXPECT_TRUE(whole.out.compare(0, text.size(), text) == 0) << "not the start of the text";
  EXPECT_EQ(text.find("+++ZQEnd+++"), std::string::npos);
}

}  // namespace
}  // namespace encode_test
