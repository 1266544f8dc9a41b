// vimbro-decode where only POSIX can show it: full devices, symbolic links, closed standard
// descriptors, devices named by -o.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "decode_run.h"

namespace decode_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Runs vimbro-decode against devices, symbolic links and closed descriptors, and checks the
// status, the message and what is left at the destination. Two helpers build the input: one takes
// any encoded body with its line ends, the other holds "abc" and ends at the marker without a line
// end. The tests then look at the file system itself, since a run can succeed and still have
// replaced the wrong thing.
std::string section(const std::string& name, const std::string& body) {
  return "+++ZQFile: " + name + "\r\n+++ZQBegin+++\r\n" + body + "+++ZQEnd+++\r\n";
}

std::string encoded_abc(const std::string& name) {
  return "+++ZQFile: " + name + "\r\n+++ZQBegin+++\r\nHF9S\r\n+++ZQEnd+++";
}

TEST(Checks, WriteErrorsAreReported) {
  TempDir folder;
  write_file(folder.path("in.txt"), section("x", "HF9S\r\n"));
  testkit::RunResult full = decode_in(folder, {"-o", "/dev/full", "in.txt"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vimbro-decode: in.txt:4: /dev/full: No space left on device\n");
  testkit::RunResult streamed = decode_in(folder, {"-o", "-", "in.txt"}, {.stdout_path = "/dev/full"});
  EXPECT_EQ(streamed.status, 1);
  EXPECT_EQ(streamed.err, "vimbro-decode: in.txt:4: standard output: No space left on device\n");
  // With -c the report is the output, so losing it must fail the run too.
  testkit::RunResult checked = decode_in(folder, {"-c", "in.txt"}, {.stdout_path = "/dev/full"});
  EXPECT_EQ(checked.status, 1);
  testkit::RunResult missing_folder = decode_in(folder, {"-o", "no/such/x", "in.txt"});
  EXPECT_EQ(missing_folder.status, 1);
  EXPECT_EQ(missing_folder.err,
            "vimbro-decode: in.txt:1: cannot create a file beside no/such/x: No such file or directory\n");
}

TEST(Destinations, ASymbolicLinkAtTheDestinationIsNeverFollowed) {
  TempDir folder;
  write_file(folder.path("in.txt"), encoded_abc("x"));
  write_file(folder.path("target"), "target stays");
  ::symlink("target", folder.path("x").c_str());
  ::symlink("nowhere", folder.path("dangling").c_str());
  testkit::RunResult result = decode_in(folder, {"in.txt"});
  EXPECT_EQ(result.status, 1);
  // The link's target does not exist, so a check that followed the link would find nothing in the
  // way, and opening through it would create nowhere.
  result = decode_in(folder, {"-o", "dangling", "in.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(testkit::exists(folder.path("nowhere")));
  // With -f the link itself is replaced by the file; its target is untouched.
  result = decode_in(folder, {"-f", "in.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat status;
  // lstat looks at x itself. stat would follow a link that was still there and report target, a
  // regular file, so the test would pass wrongly.
  ASSERT_EQ(::lstat(folder.path("x").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(read_file(folder.path("x")), "abc");
  EXPECT_EQ(read_file(folder.path("target")), "target stays");
}

TEST(Destinations, DevicesNamedByOAreWrittenInPlace) {
  TempDir folder;
  write_file(folder.path("in.txt"), encoded_abc("x"));
  // No -f is needed although the path exists. Renaming a new file over it would leave a regular
  // file, which the type check below would show.
  testkit::RunResult result = decode_in(folder, {"-o", "/dev/null", "in.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat status;
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(RoundTrip, ClosedStandardDescriptorsReceiveNothing) {
  TempDir folder;
  write_file(folder.path("data"), testkit::random_bytes(3000, 4));
  encode_with_vimbro(folder, "data");
  ::unlink(folder.path("data").c_str());
  // bash passes the first word after the script as $0, here the tool's path. With 0, 1 and 2
  // closed, the next files opened get those numbers, so a read or a message meant for a standard
  // stream could reach the input or the output file.
  testkit::RunResult result =
      testkit::run({"bash", "-c", "exec <&- >&- 2>&-; exec \"$0\" encoded.txt", VIMBRO_DECODE_BINARY},
                   {.directory = folder.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(folder.path("data")), testkit::random_bytes(3000, 4));
}

}  // namespace
}  // namespace decode_test
