// The destinations of the platform layer over POSIX, at their edges: what a folder, a missing
// folder, a name too long, a full device or file system and a reader that left make of each, and
// what each leaves in the folder before, at and after its end. Tests run as root, so every
// refusal here is one that refuses root too.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/destinations.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "tempdir.h"

namespace platform {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

using Names = std::vector<std::string>;

// A file system of 256 KiB mounted on a folder for as long as it lives; mounted() is false where
// the test may not mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string folder) : folder_(std::move(folder)) {
    testkit::make_folder(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount(folder_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Writes bytes in pieces of 64 KiB until all are out or one fails; returns 0 or its errno.
int write_all(Destination& destination, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 65536) {
    if (const int error =
            destination.write(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
        error != 0)
      return error;
  }
  return 0;
}

// Runs check in a child whose standard output is closed before prepare_process(); returns its
// exit status (0 when every check held).
int with_standard_output_closed(int (*check)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(STDOUT_FILENO);
    prepare_process();
    ::_exit(check());
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Stream, WritesInPlaceAndReportsWhatTheSystemRefuses) {
  TempDir dir;
  testkit::make_folder(dir.path("folder"));
  struct Case {
    std::string name;
    int open_error;
    int write_error;
  };
  const Case cases[] = {
      {"/dev/null", 0, 0},
      {"/dev/full", 0, ENOSPC},
      {dir.path("folder"), EISDIR, 0},
      {dir.path("missing"), ENOENT, 0},
      {dir.path("missing/x"), ENOENT, 0},
      {std::string(PATH_MAX + 1, 'x'), ENAMETOOLONG, 0},
  };
  for (const Case& c : cases) {
    Stream stream;
    EXPECT_EQ(stream.open(c.name), c.open_error) << c.name;
    EXPECT_EQ(stream.is_open(), c.open_error == 0) << c.name;
    if (c.open_error != 0) continue;
    EXPECT_EQ(stream.write("abc", 3), c.write_error) << c.name;
    EXPECT_EQ(stream.commit(), 0) << c.name;
    EXPECT_FALSE(stream.is_open()) << c.name;
  }
  // Nothing is created where nothing was.
  EXPECT_EQ(files_in(dir.path()), Names{"folder"});
  // Not open: refused.
  Stream closed;
  EXPECT_EQ(closed.write("abc", 3), EBADF);
  EXPECT_EQ(closed.commit(), EBADF);
}

TEST(Stream, APipeGetsEveryByteAndAReaderThatLeftIsEPIPE) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string by_number = "/proc/self/fd/" + std::to_string(ends[1]);
  const std::string bytes = testkit::random_bytes(4000, 3);
  Stream stream;
  ASSERT_EQ(stream.open(by_number), 0);
  EXPECT_EQ(stream.write(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(stream.commit(), 0);
  ::close(ends[1]);
  std::string back(bytes.size() + 1, '\0');
  EXPECT_EQ(::read(ends[0], back.data(), back.size()), static_cast<ssize_t>(bytes.size()));
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);

  // The reader leaves: the write fails with EPIPE rather than killing the program.
  ASSERT_EQ(::pipe(ends), 0);
  const auto before = std::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(stream.open("/proc/self/fd/" + std::to_string(ends[1])), 0);
  ::close(ends[0]);
  EXPECT_EQ(stream.write("abc", 3), EPIPE);
  stream.abandon();
  ::close(ends[1]);
  std::signal(SIGPIPE, before);
}

TEST(Stream, StandardOutputStaysOpenAndAClosedOneIsRefused) {
  // Closed when the program started: EBADF, never /dev/null.
  EXPECT_EQ(with_standard_output_closed([] {
              Stream stream;
              return stream.open("-") == EBADF && !stream.is_open() ? 0 : 1;
            }),
            0);
  // Open: written, and still open after the commit.
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    Stream stream;
    if (stream.open("-") != 0 || stream.write("abc", 3) != 0 || stream.commit() != 0) ::_exit(1);
    ::_exit(::fcntl(STDOUT_FILENO, F_GETFD) == -1 ? 2 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(UnnamedFile, IsNeverSeenBeforeItsCommitAndThenHasItsName) {
  TempDir dir;
  const std::string bytes = testkit::random_bytes(300000, 4);
  UnnamedFile file;
  ASSERT_EQ(file.create(dir.path("out"), false), 0);
  EXPECT_EQ(files_in(dir.path()), Names{});
  EXPECT_EQ(write_all(file, bytes), 0);
  EXPECT_EQ(files_in(dir.path()), Names{});
  EXPECT_EQ(file.commit(), 0);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(files_in(dir.path()), Names{"out"});
  EXPECT_EQ(read_file(dir.path("out")), bytes);
  // Committed once: a second commit is refused.
  EXPECT_EQ(file.commit(), EBADF);
}

TEST(UnnamedFile, ReplacesOnlyWhenAskedAndNeverFollowsALink) {
  struct Case {
    const char* what;
    bool replace;
    bool link;  // the destination is a symbolic link to target
    int error;
  };
  const Case cases[] = {
      {"a file that appeared meanwhile is kept", false, false, EEXIST},
      {"a link that appeared meanwhile is kept", false, true, EEXIST},
      {"replace takes the place of a file", true, false, 0},
      {"replace takes the place of the link, not its target", true, true, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.path("target"), "target stays");
    UnnamedFile file;
    ASSERT_EQ(file.create(dir.path("out"), c.replace), 0) << c.what;
    EXPECT_EQ(file.write("new", 3), 0) << c.what;
    if (c.link)
      ASSERT_EQ(::symlink("target", dir.path("out").c_str()), 0);
    else
      write_file(dir.path("out"), "there before");
    EXPECT_EQ(file.commit(), c.error) << c.what;
    // No temporary name is left over, whatever happened.
    EXPECT_EQ(files_in(dir.path()), (Names{"out", "target"})) << c.what;
    EXPECT_EQ(read_file(dir.path("target")), "target stays") << c.what;
    struct stat status;
    ASSERT_EQ(::lstat(dir.path("out").c_str(), &status), 0);
    if (c.error == 0) {
      EXPECT_TRUE(S_ISREG(status.st_mode)) << c.what;
      EXPECT_EQ(read_file(dir.path("out")), "new") << c.what;
    } else {
      EXPECT_EQ(S_ISLNK(status.st_mode), c.link) << c.what;
    }
  }
}

TEST(UnnamedFile, RefusalsLeaveNothing) {
  TempDir dir;
  testkit::make_folder(dir.path("folder"));
  struct Case {
    std::string destination;
    int create_error;
    int commit_error;
  };
  const Case cases[] = {
      {dir.path("missing/out"), ENOENT, 0},
      {dir.path(std::string(PATH_MAX, 'x')), ENAMETOOLONG, 0},
      // The folder takes the file; its name is too long for the folder, which only the link tells.
      {dir.path(std::string(NAME_MAX + 1, 'x')), 0, ENAMETOOLONG},
      // A file system without unnamed files: the caller takes a temporary file instead.
      {"/proc/vimbro-out", EOPNOTSUPP, 0},
  };
  for (const Case& c : cases) {
    UnnamedFile file;
    EXPECT_EQ(file.create(c.destination, true), c.create_error) << c.destination.substr(0, 80);
    if (c.create_error == 0) {
      EXPECT_EQ(file.write("abc", 3), 0);
      EXPECT_EQ(file.commit(), c.commit_error) << c.destination.substr(0, 80);
    }
    EXPECT_FALSE(file.is_open());
  }
  // Abandoned after its writes, over an existing file: nothing changes.
  write_file(dir.path("out"), "kept");
  {
    UnnamedFile file;
    ASSERT_EQ(file.create(dir.path("out"), true), 0);
    EXPECT_EQ(file.write("abc", 3), 0);
    file.abandon();
    EXPECT_EQ(file.write("abc", 3), EBADF);
  }
  EXPECT_EQ(files_in(dir.path()), (Names{"folder", "out"}));
  EXPECT_EQ(read_file(dir.path("out")), "kept");
}

// The rest of the temporary file's tests hold on every system: temporary_file_test.cpp.
TEST(TemporaryFile, ANameTooLongForTheSignalCleanUpIsRefused) {
  TempDir dir;
  TemporaryFile file;
  EXPECT_EQ(file.create(dir.path(std::string(PATH_MAX, 'x')), false), ENAMETOOLONG);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(files_in(dir.path()), Names{});
}

TEST(TemporaryFile, AnEndingSignalRemovesIt) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    remove_file_on_ending_signals();
    TemporaryFile file;
    if (file.create(dir.path("out"), false) != 0 || file.write("abc", 3) != 0) ::_exit(1);
    // Seen by the parent: it was there until the signal.
    write_file(dir.path("seen"), file.temporary_name());
    std::raise(SIGTERM);
    ::_exit(2);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(files_in(dir.path()), Names{"seen"});
  EXPECT_TRUE(read_file(dir.path("seen")).starts_with(dir.path(".vimbro-output-")));
}

TEST(Destinations, AFullFileSystemIsENOSPCAndLeavesNothing) {
  TempDir dir;
  SmallFileSystem small(dir.path("small"));
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Four times what the file system holds.
  const std::string bytes = testkit::random_bytes(1 << 20, 6);
  UnnamedFile unnamed;
  ASSERT_EQ(unnamed.create(dir.path("small/out"), false), 0);
  EXPECT_EQ(write_all(unnamed, bytes), ENOSPC);
  unnamed.abandon();
  EXPECT_EQ(files_in(dir.path("small")), Names{});
  TemporaryFile temporary;
  ASSERT_EQ(temporary.create(dir.path("small/out"), false), 0);
  EXPECT_EQ(write_all(temporary, bytes), ENOSPC);
  temporary.abandon();
  EXPECT_EQ(files_in(dir.path("small")), Names{});
}

}  // namespace
}  // namespace platform
