// vimbro-decode: turns the sections of vimbro-encoded text back into the original files.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"
#include "lines.h"
#include "names.h"
#include "options.h"
#include "output.h"
#include "section.h"

namespace decode_tool {
namespace {

constexpr int kAllDecoded = 0;
constexpr int kSectionFailed = 1;
constexpr int kTrouble = 2;

// Standard output, or an existing device or pipe named by -o: written as it goes, not replaced.
bool is_stream(const std::string& destination) {
  struct stat status;
  return destination == "-" ||
         (::stat(destination.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode));
}

// A standard descriptor that was closed is opened on /dev/null, so that no file opened later
// takes its number and receives what was meant for the console.
void fill_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

void say(const std::string& message) {
  std::string line = "vimbro-decode: " + message + "\n";
  // Standard error is unbuffered and the line goes out in one write.
  std::fputs(line.c_str(), stderr);
}

// Decodes one input, section by section, into files, standard output or nothing (-c).
class Run {
 public:
  explicit Run(const Options& options) : options_(options), shown_input_(decoder::printable(options.input)) {}

  int decode(BlockReader& reader) {
    char out[decoder::kLineBytes];
    auto on_line = [&](std::string_view text, bool cut) { handle(decoder_.line(text, cut, out), out); };
    for (;;) {
      std::string_view block = reader.next();
      if (block.empty()) break;
      splitter_.push(block, on_line);
    }
    if (reader.error() != 0) {
      output_.abandon();
      say(shown_input_ + ": " + std::strerror(reader.error()));
      return kTrouble;
    }
    splitter_.finish(on_line);
    handle(decoder_.finish(), out);
    return status_;
  }

 private:
  void report(std::size_t line, const std::string& what) {
    say(shown_input_ + ":" + std::to_string(line) + ": " + what);
    status_ = kSectionFailed;
  }

  void handle(const decoder::Step& step, const char* out) {
    if (step.fault) {
      output_.abandon();
      writing_ = false;
      report(step.fault->line, decoder::describe(*step.fault));
    }
    if (step.section_start) begin_section();
    if (step.bytes > 0) {
      section_bytes_ += step.bytes;
      int error = writing_ ? output_.write({out, step.bytes}) : 0;
      // A file's write error is told at its commit; bytes already on standard output stay
      // there, so that is told at once, and writing stops.
      if (error != 0 && output_.streaming()) {
        report(decoder_.line_number(), "standard output: " + std::string(std::strerror(error)));
        output_.abandon();
        writing_ = false;
      }
    }
    if (step.section_end) end_section();
  }

  void begin_section() {
    section_bytes_ = 0;
    writing_ = false;
    const std::size_t line = decoder_.line_number();
    const std::string shown_name = decoder::printable(decoder_.name());
    if (options_.check) return;
    if (options_.output && decoder_.sections() > 1) {
      report(line, "second section \"" + shown_name + "\", but -o names a single output; not decoded");
      return;
    }
    std::string destination;
    if (options_.output) {
      destination = *options_.output;
    } else if (auto local = decoder::local_name(decoder_.name())) {
      destination = *local;
    } else {
      report(line, "header name \"" + shown_name + "\" gives no usable file name; use -o");
      return;
    }
    shown_destination_ = destination == "-" ? "standard output" : decoder::printable(destination);
    if (options_.output && is_stream(destination)) {
      if (int error = output_.start_stream(destination); error != 0) {
        report(line, shown_destination_ + ": " + std::strerror(error));
        return;
      }
      writing_ = true;
      return;
    }
    struct stat status;
    if (!options_.force && ::lstat(destination.c_str(), &status) == 0) {
      report(line, shown_destination_ + " exists; not replaced (use -f to replace it)");
      return;
    }
    if (int error = output_.start(destination, options_.force); error != 0) {
      report(line, "cannot create a file beside " + shown_destination_ + ": " + std::strerror(error));
      return;
    }
    writing_ = true;
  }

  void end_section() {
    if (options_.check) {
      std::printf("%s: %zu bytes\n", decoder::printable(decoder_.name()).c_str(), section_bytes_);
      return;
    }
    if (!writing_) return;
    writing_ = false;
    if (int error = output_.commit(); error != 0) {
      const std::string reason = error == EEXIST ? "appeared meanwhile; not replaced" : std::strerror(error);
      report(decoder_.line_number(), shown_destination_ + ": " + reason);
    }
  }

  const Options& options_;
  const std::string shown_input_;
  decoder::LineSplitter splitter_;
  decoder::SectionDecoder decoder_;
  Output output_;
  std::string shown_destination_;
  std::size_t section_bytes_ = 0;
  bool writing_ = false;
  int status_ = kAllDecoded;
};

}  // namespace
}  // namespace decode_tool

int main(int argc, char* argv[]) {
  using namespace decode_tool;
  fill_standard_descriptors();
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = parse_command_line(arguments);
  switch (parsed.action) {
    case Action::kHelp:
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kAllDecoded : kTrouble;
    case Action::kVersion:
      std::puts("vimbro-decode 2.0");
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kAllDecoded : kTrouble;
    case Action::kUsageError:
      say(parsed.error);
      std::fputs("Try 'vimbro-decode --help' for more information.\n", stderr);
      return kTrouble;
    case Action::kDecode:
      break;
  }
  // A reader of standard output that goes away is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  remove_temporary_on_signals();

  BlockReader reader;
  if (int error = reader.open(parsed.options.input); error != 0) {
    say(decoder::printable(parsed.options.input) + ": " + std::strerror(error));
    return kTrouble;
  }
  Run run(parsed.options);
  int status = run.decode(reader);
  if (parsed.options.check && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    say("standard output: " + std::string(std::strerror(errno)));
    if (status == kAllDecoded) status = kSectionFailed;
  }
  return status;
}
