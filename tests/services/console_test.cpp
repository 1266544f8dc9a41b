// The console services, with standard output redirected to a file for the length of a test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "services.h"
#include "tempdir.h"

namespace services {
namespace {

// Collects what the console services write while it lives.
class CapturedConsole {
 public:
  CapturedConsole() : file_(dir_.path("console")) {
    ::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~CapturedConsole() { restore(); }
  std::string text() {
    restore();
    return testkit::read_file(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  testkit::TempDir dir_;
  std::string file_;
  int saved_ = -1;
};

TEST(Console, QoutStartsEachLineWithCrLfAndSeparatesValuesByOneBlank) {
  CapturedConsole console;
  QOUT();
  QOUT({"one"});
  QOUT({std::nullopt, "-->", std::nullopt});
  QOUT({Word("a.txt"), "-->", Word()});
  QOUT({true, false});
  QOUT({""});
  EXPECT_EQ(console.text(), "\r\n\r\none\r\nNIL --> NIL\r\na.txt --> NIL\r\n.T. .F.\r\n");
}

TEST(Console, QqoutWritesBytesUnchangedWithoutALineBreak) {
  CapturedConsole console;
  QQOUT();
  for (int i = 0; i < 5; ++i) QQOUT({"."});
  QQOUT({std::string_view("\a\b\0\xFF", 4), "x"});
  EXPECT_EQ(console.text(), std::string(".....\a\b\0\xFF x", 11));
}

TEST(Console, AMessageWithItsOwnLineBreaksStandsBelowAnEmptyLine) {
  CapturedConsole console;
  QOUT({"\r\nInput File not Found\r\n"});
  EXPECT_EQ(console.text(), "\r\n\r\nInput File not Found\r\n");
}

// A write to a closed standard output fails quietly and leaves nothing behind: no buffer keeps
// the lost text to be written later.
TEST(Console, AClosedStandardOutputLosesOnlyWhatWasWrittenMeanwhile) {
  int saved = ::dup(STDOUT_FILENO);
  ::close(STDOUT_FILENO);
  QOUT({"lost"});
  QQOUT({"."});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  CapturedConsole console;
  QQOUT({"kept"});
  EXPECT_EQ(console.text(), "kept");
}

}  // namespace
}  // namespace services
