// The cheapest program that meets vimbro's I/O pattern: the same system calls for the same input
// (console lines, the checks of both files, one read of 3 bytes and one write per group, a dot per
// line), with a plain table encoder. It writes the same bytes, so timing vimbro against it shows
// what vimbro adds on top of its I/O.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void console(const std::string& text) { (void)!::write(1, text.data(), text.size()); }

char digit(unsigned value) { return static_cast<char>(48 + (value & 63)); }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  const std::string input = argv[1], output = argv[2];
  for (int fd = 0; fd <= 2; ++fd) (void)::fcntl(fd, F_GETFD);
  std::signal(SIGPIPE, SIG_IGN);
  console("\r\nVIMBRO - Binary to Text File Encoder");
  console("\r\nVersion 2.0");
  console("\r\n");
  console("\r\nProvided as is, without warranty of any kind.");
  console("\r\n");
  console("\r\n" + input + " --> " + output);
  console("\r\n");

  struct stat status;
  if (::stat(input.c_str(), &status) != 0) return 1;
  int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0 || ::fstat(in, &status) != 0) return 1;
  struct stat named;
  if (::fstat(in, &status) != 0) return 1;
  (void)::stat(output.c_str(), &named);
  int out = ::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0 && errno == EEXIST) {
    out = ::open(output.c_str(), O_RDWR | O_CLOEXEC);
    if (out < 0 || ::fstat(out, &status) != 0 || ::ftruncate(out, 0) != 0) return 1;
  }
  if (out < 0) return 1;

  const std::string header = "+++ZQFile: " + input + "\r\n+++ZQBegin+++\r\n";
  (void)!::write(out, header.data(), header.size());
  for (;;) {
    (void)!::write(1, ".", 1);
    for (int group = 0; group < 17; ++group) {
      unsigned char b[3] = {' ', ' ', ' '};
      ssize_t got = ::read(in, b, 3);
      if (got == 3) {
        char text[4] = {digit(b[0] >> 2), digit((b[0] & 3) << 4 | b[1] >> 4),
                        digit((b[1] & 15) << 2 | b[2] >> 6), digit(b[2])};
        (void)!::write(out, text, 4);
        continue;
      }
      if (got == 1) {
        char text[2] = {digit(b[0] >> 6), digit(b[0])};
        (void)!::write(out, text, 2);
      } else if (got == 2) {
        unsigned w = b[0] << 8 | b[1];
        char text[3] = {digit(w >> 12), digit(w >> 6), digit(w)};
        (void)!::write(out, text, 3);
      }
      (void)!::write(out, "\r\n+++ZQEnd+++", 13);
      ::close(in);
      ::close(out);
      return 0;
    }
    (void)!::write(out, "\r\n", 2);
  }
}
