// The decoder on arbitrary bytes: it never crashes, every section it does not finish is reported,
// and every section it accepts re-encodes to the very body it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "encoded_text.h"
#include "lines.h"
#include "section.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  decoder::LineSplitter splitter;
  decoder::SectionDecoder reader;
  std::vector<std::string> lines;  // every line as the reader saw it, blanks at the end removed
  std::size_t section_first_line = 0;
  std::string decoded;
  std::size_t starts = 0, ends = 0, faults = 0;
  char out[decoder::kLineBytes];

  auto take = [&](const decoder::Step& step) {
    if (step.fault) ++faults;
    if (step.section_start) {
      ++starts;
      section_first_line = reader.line_number();
      decoded.clear();
    }
    decoded.append(out, step.bytes);
    if (step.section_end) {
      ++ends;
      // The body is the lines after the begin line and before the end marker.
      std::string body;
      for (std::size_t line = section_first_line + 2; line < reader.line_number(); ++line)
        body += lines[line - 1] + "\n";
      if (body != fuzz::encoded_body(decoded)) std::abort();
    }
  };
  auto on_line = [&](std::string_view text, bool cut) {
    std::string_view kept = text;
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.remove_suffix(1);
    lines.emplace_back(kept);
    take(reader.line(text, cut, out));
  };
  // Blocks of an odd size, so that lines and line ends also fall across block boundaries.
  for (std::size_t at = 0; at < input.size(); at += 61) splitter.push(input.substr(at, 61), on_line);
  splitter.finish(on_line);
  take(reader.finish());

  // Every section is either finished or reported, and an input without one is reported too.
  if (ends + faults < starts) std::abort();
  if (starts == 0 && faults == 0) std::abort();
  return 0;
}
