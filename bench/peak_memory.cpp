// Runs a command and prints its peak resident memory in KiB, from wait4(2). A small program of
// its own, so that the memory of a large parent (the benchmark script) is not counted in.
// Usage: peak_memory COMMAND [ARGS...]
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  pid_t child = ::fork();
  if (child == 0) {
    // The command's own output would mix with the figure: it goes to /dev/null.
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) < 0) return 2;
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
