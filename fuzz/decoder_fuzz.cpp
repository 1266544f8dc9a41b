// The library's decoder on arbitrary text: it never crashes, fed in arbitrary chunks into
// buffers of arbitrary sizes it reports exactly what it reports for the whole text at once, every
// section it does not finish is reported, and every section it accepts re-encodes to the very
// body it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "chunks.h"
#include "classic_body.h"
#include "kernel_check.h"
#include "vimbro/decoder.h"

namespace {

// The lines of text, without line ends and blanks at their ends, as the decoder counts them.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& kept : lines)
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("decoder_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::Chunks chunks(input);
  const vimbro::DecodedText whole = vimbro::decode(input);

  vimbro::Decoder decoder;
  vimbro::DecodedText streamed;
  // Buffers of 1 to 300 bytes: smaller than a line's bytes, and up to several lines.
  std::vector<char> out(chunks.next());
  std::string bytes;
  std::size_t header_line = 0, starts = 0;
  auto drain = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      switch (event.kind) {
        case vimbro::EventKind::kSectionStart:
          ++starts;
          header_line = event.line;
          bytes.clear();
          break;
        case vimbro::EventKind::kBytes:
          if (event.size == 0 || event.size > out.size()) std::abort();
          bytes.append(out.data(), event.size);
          break;
        case vimbro::EventKind::kSectionEnd:
          streamed.sections.push_back({std::string(decoder.name()), bytes, header_line});
          break;
        case vimbro::EventKind::kFault:
          streamed.faults.push_back(event.fault);
          break;
        case vimbro::EventKind::kNeedInput:
        case vimbro::EventKind::kFinished:
          return;
      }
    }
  };
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t chunk = std::min(chunks.next(), input.size() - at);
    if (!decoder.feed(input.substr(at, chunk))) std::abort();
    drain();
    at += chunk;
  }
  decoder.finish();
  drain();

  if (streamed.sections.size() != whole.sections.size() || streamed.faults.size() != whole.faults.size())
    std::abort();
  for (std::size_t i = 0; i < whole.faults.size(); ++i) {
    const vimbro::Fault &a = whole.faults[i], &b = streamed.faults[i];
    if (a.problem != b.problem || a.line != b.line || a.detail != b.detail) std::abort();
  }
  const std::vector<std::string> lines = lines_of(input);
  for (std::size_t i = 0; i < whole.sections.size(); ++i) {
    const vimbro::Section &a = whole.sections[i], &b = streamed.sections[i];
    if (a.name != b.name || a.bytes != b.bytes || a.line != b.line) std::abort();
    // The body is the lines after the begin line, up to the line that begins with the end marker.
    std::string body;
    for (std::size_t line = a.line + 2; line <= lines.size() && !lines[line - 1].starts_with("+++ZQEnd+++");
         ++line)
      body += lines[line - 1] + "\n";
    if (body != testkit::encoded_body(a.bytes)) std::abort();
  }
  // Every section is either finished or reported, and an input without one is reported too.
  if (whole.sections.size() + whole.faults.size() < starts) std::abort();
  if (starts == 0 && whole.faults.empty()) std::abort();
  return 0;
}
