// vimbro-encode writes what vimbro writes, from files and from pipes, to standard output and to
// files, and comes back through vimbro-decode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "encode_run.h"
#include "reference.h"

namespace encode_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

TEST(EncodeOutput, EverySizeFrom0To200IsWhatVimbroWrites) {
  TempDir folder;
  for (std::size_t n = 0; n <= 200; ++n) {
    write_file(folder.path("IN.TXT"), testkit::random_bytes(n, static_cast<unsigned>(n) + 3));
    const std::string expected = vimbro_text(folder, "IN.TXT");
    testkit::RunResult result = encode_in(folder, {"IN.TXT"});
    ASSERT_EQ(result.status, 0) << n << result.err;
    ASSERT_EQ(result.out, expected) << n;
    ASSERT_EQ(result.err, "");
    result = encode_in(folder, {"-o", "out.txt", "IN.TXT"});
    ASSERT_EQ(result.status, 0) << n << result.err;
    ASSERT_EQ(read_file(folder.path("out.txt")), expected) << n;
    ::unlink(folder.path("out.txt").c_str());
  }
}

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
    EXPECT_EQ(result.out, vimbro_text(folder, name)) << name;
  }
  // -n names the header whatever the input is.
  write_file(folder.path("data"), "abcde");
  testkit::RunResult result = encode_in(folder, {"-n", "C:\\DATA\\IN.TXT", "data"});
  EXPECT_EQ(result.out, testkit::reference_encoding("C:\\DATA\\IN.TXT", "abcde"));
}

TEST(EncodeOutput, StandardInputFromAPipeAndBackThroughTheDecoder) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(3 * 1000 * 1000 + 1, 6);
  write_file(folder.path("big.bin"), bytes);
  // Through a pipe the reads come in pieces of every size; the text is the same.
  testkit::RunResult result = shell_in(folder, "cat big.bin | \"$ENCODE\" -n big.bin > piped.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("piped.txt")), testkit::reference_encoding("big.bin", bytes));
  result = shell_in(folder, "cat big.bin | \"$ENCODE\" -n x - | \"$DECODE\" -o - > back.bin");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("back.bin")), bytes);
  // A file written with -o decodes under its header name.
  ::mkdir(folder.path("received").c_str(), 0755);
  result = shell_in(folder, "\"$ENCODE\" -o sent.txt big.bin && cd received && \"$DECODE\" ../sent.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("received/big.bin")), bytes);
}

TEST(EncodeOutput, AnExistingFileIsReplacedOnlyWithFAndLinksAreNeverFollowed) {
  TempDir folder;
  write_file(folder.path("in"), "abc");
  write_file(folder.path("out"), "precious");
  testkit::RunResult result = encode_in(folder, {"-o", "out", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: out exists; not replaced (use -f to replace it)\n");
  EXPECT_EQ(read_file(folder.path("out")), "precious");
  result = encode_in(folder, {"-f", "-o", "out", "in"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("out")), testkit::reference_encoding("in", "abc"));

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
  EXPECT_EQ(testkit::files_in(folder.path()),
            (std::vector<std::string>{"dangling", "in", "link", "out", "target"}));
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
  EXPECT_EQ(result.out, testkit::reference_encoding("in", "abc"));
}

}  // namespace
}  // namespace encode_test
