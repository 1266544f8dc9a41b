// Bytes encoded by the encoder's own codec and decoded again are the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoded_text.h"
#include "lines.h"
#include "section.h"

// Wraps the encoded input as one section and passes it line by line through the splitter and the
// reader; a fault, a missing section end or a changed byte aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  const std::string text =
      "+++ZQFile: fuzz\r\n+++ZQBegin+++\r\n" + fuzz::encoded_body(original, "\r\n") + "+++ZQEnd+++";

  decoder::LineSplitter splitter;
  decoder::SectionDecoder reader;
  std::string decoded;
  bool ended = false;
  char out[decoder::kLineBytes];
  auto take = [&](const decoder::Step& step) {
    if (step.fault) std::abort();
    // Every line is decoded into the same out, so its bytes are copied before the next call.
    decoded.append(out, step.bytes);
    ended = ended || step.section_end;
  };
  auto on_line = [&](std::string_view line, bool cut) { take(reader.line(line, cut, out)); };
  splitter.push(text, on_line);
  // No CR LF follows the end marker in text, so the splitter is finished before the reader.
  splitter.finish(on_line);
  take(reader.finish());
  if (!ended || decoded != original) std::abort();
  return 0;
}
