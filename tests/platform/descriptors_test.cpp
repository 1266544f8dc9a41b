// The POSIX descriptor requests of the platform layer on real files. Tests run as root, so a
// refusal is arranged with something that refuses root too: a folder, a missing folder,
// /dev/full.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/descriptors.h"
#include "tempdir.h"

namespace posix {
namespace {

TEST(Descriptors, OpenRetryingSetsCloseOnExecAndReportsTheErrno) {
  testkit::TempDir dir;
  // The flags passed here do not include O_CLOEXEC, so the flag checked below can only come from
  // open_retrying() itself. The file also has to exist for the EEXIST case further down.
  const int fd = open_retrying(dir.path("new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);

  struct Case {
    std::string path;
    int flags;
    int error;
  };
  testkit::make_folder(dir.path("folder"));
  const Case refused[] = {{dir.path("missing"), O_RDONLY, ENOENT},
                          {dir.path("missing/x"), O_WRONLY | O_CREAT, ENOENT},
                          {dir.path("folder"), O_WRONLY, EISDIR},
                          {dir.path("new"), O_WRONLY | O_CREAT | O_EXCL, EEXIST}};
  for (const Case& c : refused) {
    // Cleared before each call, so that an errno left by the previous case cannot pass for this
    // one's.
    errno = 0;
    EXPECT_EQ(open_retrying(c.path.c_str(), c.flags, 0600), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
}

TEST(Descriptors, WriteFullyAndReadRetryingCarryEveryByte) {
  testkit::TempDir dir;
  // Larger than a pipe takes in one write, so that the pipe case needs several writes.
  const std::string bytes = testkit::random_bytes(std::size_t{1} << 20, 7);
  const int out = open_retrying(dir.path("file").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(out, 0);
  EXPECT_EQ(write_fully(out, bytes.data(), bytes.size()), 0);
  ::close(out);
  EXPECT_EQ(testkit::read_file(dir.path("file")), bytes);

  const int in = open_retrying(dir.path("file").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  std::string back;
  char block[4096];
  ssize_t got;
  // The loop ends at the end of the file and on an error alike. The check after it tells them
  // apart: 0 is the end, -1 a failed read.
  while ((got = read_retrying(in, block, sizeof block)) > 0)
    back.append(block, static_cast<std::size_t>(got));
  EXPECT_EQ(got, 0);
  ::close(in);
  EXPECT_EQ(back, bytes);
}

TEST(Descriptors, WriteFullyThroughAPipeTakesSeveralWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = testkit::random_bytes(std::size_t{1} << 18, 11);
  // Writer and reader must be two processes, because a write larger than the pipe's capacity
  // blocks until someone reads. The parent closes its own writing end, or it would never see the
  // end of the data, and it waits for the child only after reading everything, since the child
  // cannot finish before that.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    ::_exit(write_fully(ends[1], bytes.data(), bytes.size()) == 0 ? 0 : 1);
  }
  ::close(ends[1]);
  std::string back;
  char block[4096];
  ssize_t got;
  while ((got = read_retrying(ends[0], block, sizeof block)) > 0)
    back.append(block, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(back, bytes);
}

TEST(Descriptors, FailedWritesAndReadsReportTheErrno) {
  const int full = open_retrying("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // The two calls report differently: write_fully() returns the errno itself, with 0 for success,
  // while write_retrying() and read_retrying() return -1 and leave the reason in errno, as the
  // system calls do.
  EXPECT_EQ(write_fully(full, "abc", 3), ENOSPC);
  errno = 0;
  EXPECT_EQ(write_retrying(full, "abc", 3), -1);
  EXPECT_EQ(errno, ENOSPC);
  char byte;
  errno = 0;
  EXPECT_EQ(read_retrying(full, &byte, 1), -1);  // open for writing only
  EXPECT_EQ(errno, EBADF);
  ::close(full);
}

}  // namespace
}  // namespace posix
