// vimbro writing to pipes: a reader that leaves after 10 bytes ends the run with a write error,
// through a named FIFO and through /dev/stdout. Each run is bounded by timeout(1), so that a
// hang fails the test (status 124) instead of holding up the suite.
#include <gtest/gtest.h>

#include <sstream>

#include "reference.h"
#include "vimbro_run.h"

namespace vimbro_test {
namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Runs a bash script in folder with vimbro's path in $VIMBRO; returns what it printed.
testkit::RunResult script_in(const TempDir& folder, const std::string& script) {
  return testkit::run({"bash", "-c", "VIMBRO=\"$0\"; " + script, VIMBRO_BINARY},
                      {.directory = folder.path()});
}

TEST(Streams, AReaderThatLeavesEndsTheRunWithAWriteError) {
  TempDir folder;
  // Far more text than a pipe holds, so that the writer meets the reader's absence.
  const std::string bytes = testkit::random_bytes(3 * 1000 * 1000, 21);
  write_file(folder.path("big.bin"), bytes);
  const std::string text = testkit::reference_encoding("big.bin", bytes);
  struct Case {
    const char* what;
    std::string script;  // prints vimbro's status
  };
  const Case cases[] = {
      // The reader is waiting in open(2) before vimbro opens the FIFO.
      {"a FIFO whose reader came first",
       "mkfifo fifo && { head -c 10 fifo > got & } && timeout 30 \"$VIMBRO\" big.bin fifo > console; "
       "echo $?; wait"},
      // vimbro waits in open(2) for its reader, as every writer of a FIFO does.
      {"a FIFO whose reader comes later",
       "mkfifo fifo && { timeout 30 \"$VIMBRO\" big.bin fifo > console; echo $? > status; } & "
       "sleep 0.2; head -c 10 fifo > got; wait; cat status"},
      // The console goes into the same pipe: its first 10 bytes are the banner's.
      {"/dev/stdout on a pipe",
       "timeout 30 \"$VIMBRO\" big.bin /dev/stdout | head -c 10 > got; echo ${PIPESTATUS[0]}"},
  };
  for (const Case& c : cases) {
    testkit::remove_file(folder.path("fifo"));
    testkit::RunResult result = script_in(folder, c.script);
    std::istringstream said(result.out);
    int status = -1;
    said >> status;
    EXPECT_EQ(status, 1) << c.what << " (124: it hung)\n" << result.err;
    const std::string got = read_file(folder.path("got"));
    if (std::string(c.what).starts_with("/dev/stdout")) {
      EXPECT_EQ(got, kBanner.substr(0, 10)) << c.what;
    } else {
      EXPECT_EQ(got, text.substr(0, 10)) << c.what;
      EXPECT_TRUE(read_file(folder.path("console")).ends_with(failure("Output File Write Error"))) << c.what;
    }
  }
}

TEST(Streams, AFifoWithAReaderGetsTheWholeText) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(300 * 1000, 22);
  write_file(folder.path("in.bin"), bytes);
  testkit::RunResult result =
      script_in(folder,
                "mkfifo fifo && { cat fifo > got & } && timeout 30 \"$VIMBRO\" in.bin fifo > console; "
                "echo $?; wait");
  EXPECT_EQ(result.out, "0\n") << result.err;
  EXPECT_EQ(read_file(folder.path("got")), testkit::reference_encoding("in.bin", bytes));
}

}  // namespace
}  // namespace vimbro_test
