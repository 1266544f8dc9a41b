// vimbro-encode writes what vimbro writes (in its envelope, or without it with --no-check), from
// files and from pipes, to standard output and to files, and comes back through vimbro-decode.
#include <gtest/gtest.h>

#include "encode_run.h"
#include "reference.h"

namespace encode_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// A body line holds 51 bytes as 68 digits, so these sizes cross the full lines at 51, 102 and 153
// and leave tails of 0, 1 and 2 bytes; 200 bytes make three full lines and one of 63 digits.
TEST(EncodeOutput, EverySizeFrom0To200IsWhatVimbroWrites) {
  TempDir folder;
  for (std::size_t n = 0; n <= 200; ++n) {
    // The seed changes with the size, and the same pair gives the same bytes again, so a failing n
    // can be repeated alone.
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 3);
    write_file(folder.path("IN.TXT"), bytes);
    const std::string classic = vimbro_text(folder, "IN.TXT");
    const std::string expected = testkit::reference_envelope(classic, "IN.TXT", bytes);
    testkit::RunResult result = encode_in(folder, {"IN.TXT"});
    ASSERT_EQ(result.status, 0) << n << result.err;
    ASSERT_EQ(result.out, expected) << n;
    ASSERT_EQ(result.err, "");
    result = encode_in(folder, {"--no-check", "IN.TXT"});
    ASSERT_EQ(result.status, 0) << n << result.err;
    ASSERT_EQ(result.out, classic) << n;
    result = encode_in(folder, {"-o", "out.txt", "IN.TXT"});
    ASSERT_EQ(result.status, 0) << n << result.err;
    ASSERT_EQ(read_file(folder.path("out.txt")), expected) << n;
    // Without -f an existing out.txt is refused with status 1, so one left here would fail the
    // next size.
    testkit::remove_file(folder.path("out.txt"));
  }
}

TEST(EncodeOutput, AnExistingFileIsReplacedOnlyWithF) {
  TempDir folder;
  write_file(folder.path("in"), "abc");
  write_file(folder.path("out"), "precious");
  testkit::RunResult result = encode_in(folder, {"-o", "out", "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vimbro-encode: out exists; not replaced (use -f to replace it)\n");
  EXPECT_EQ(read_file(folder.path("out")), "precious");
  // The same command as before plus -f, so only that flag can account for the replacement.
  result = encode_in(folder, {"-f", "-o", "out", "in"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path("out")), testkit::reference_checked("in", "abc"));

  // Neither the refused run nor the replacing one may leave a temporary file beside these two.
  EXPECT_EQ(testkit::files_in(folder.path()), (std::vector<std::string>{"in", "out"}));
}

}  // namespace
}  // namespace encode_test
