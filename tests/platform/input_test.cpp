// Reading an input through the platform layer over POSIX: every byte, one read at a time, and
// what a folder, a missing file, a name too long, a closed standard input and a failing read
// give.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/input.h"
#include "platform/process.h"
#include "tempdir.h"

namespace platform {
namespace {

// Everything input gives in reads of size bytes; error is the errno that stopped it, if any.
std::string read_to_end(Input& input, std::size_t size, int& error) {
  std::string all;
  std::string block(size, '\0');
  for (;;) {
    const Read got = input.read(block.data(), block.size());
    error = got.error;
    if (got.error != 0 || got.size == 0) return all;
    EXPECT_LE(got.size, size);
    all.append(block, 0, got.size);
  }
}

// Runs check in a child whose standard input is replaced (or closed, for -1) before
// prepare_process(); returns its exit status.
int in_child(int standard_input, int (*check)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (standard_input < 0)
      ::close(STDIN_FILENO);
    else
      ::dup2(standard_input, STDIN_FILENO);
    prepare_process();
    ::_exit(check());
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Input, AFileComesWholeAndThenEnds) {
  testkit::TempDir dir;
  const std::string bytes = testkit::random_bytes(200001, 8);
  testkit::write_file(dir.path("in"), bytes);
  for (const std::size_t size : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
    Input input;
    ASSERT_EQ(input.open(dir.path("in")), 0);
    int error = -1;
    EXPECT_EQ(read_to_end(input, size, error), bytes) << size;
    EXPECT_EQ(error, 0) << size;
    // The end stays the end.
    char byte;
    const Read again = input.read(&byte, 1);
    EXPECT_EQ(again.size, 0U);
    EXPECT_EQ(again.error, 0);
  }
  // An empty file ends at once.
  testkit::write_file(dir.path("empty"), "");
  Input input;
  ASSERT_EQ(input.open(dir.path("empty")), 0);
  int error = -1;
  EXPECT_EQ(read_to_end(input, 100, error), "");
  EXPECT_EQ(error, 0);
}

TEST(Input, WhatCannotBeOpenedOrReadIsAnErrno) {
  testkit::TempDir dir;
  testkit::make_folder(dir.path("folder"));
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {dir.path("folder"), EISDIR},
      {dir.path("missing"), ENOENT},
      {dir.path("missing/in"), ENOENT},
      {dir.path(std::string(NAME_MAX + 1, 'x')), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    Input input;
    EXPECT_EQ(input.open(c.name), c.error) << c.name.substr(0, 80);
  }
  // Reading a process's memory from address 0 fails.
  Input memory;
  ASSERT_EQ(memory.open("/proc/self/mem"), 0);
  char byte;
  EXPECT_EQ(memory.read(&byte, 1).error, EIO);
  // Not open, or closed: refused without a read.
  Input closed;
  EXPECT_EQ(closed.read(&byte, 1).error, EBADF);
  memory.close();
  EXPECT_EQ(memory.read(&byte, 1).error, EBADF);
}

TEST(Input, StandardInputIsReadAndNeverClosedAndAClosedOneIsRefused) {
  // Closed when the program started: EBADF, never /dev/null.
  EXPECT_EQ(in_child(-1,
                     [] {
                       Input input;
                       return input.open("-") == EBADF ? 0 : 1;
                     }),
            0);
  // From a pipe: what the writer wrote, then the end; and standard input stays open.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "piped", 5), 5);
  ::close(ends[1]);
  EXPECT_EQ(in_child(ends[0],
                     [] {
                       int error = -1;
                       {
                         Input input;
                         if (input.open("-") != 0) return 1;
                         if (read_to_end(input, 3, error) != "piped" || error != 0) return 2;
                       }
                       return ::fcntl(STDIN_FILENO, F_GETFD) == -1 ? 3 : 0;
                     }),
            0);
  ::close(ends[0]);
  // A folder as standard input is still a folder.
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(in_child(folder,
                     [] {
                       Input input;
                       return input.open("-") == EISDIR ? 0 : 1;
                     }),
            0);
  ::close(folder);
}

}  // namespace
}  // namespace platform
