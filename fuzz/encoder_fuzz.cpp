// The library's encoder on arbitrary bytes cut into arbitrary chunks writes exactly what the
// bit-string codec of vimbro writes, and the library's decoder gives the bytes back.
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
#include "vimbro/encoder.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("encoder_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::Chunks chunks(input);

  vimbro::Encoder encoder("fuzz");
  std::string text;
  std::vector<char> out;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t chunk = std::min(chunks.next(), input.size() - at);
    out.resize(encoder.encode_size(chunk));
    if (encoder.encode(input.data() + at, chunk, out.data()) != out.size()) std::abort();
    text.append(out.data(), out.size());
    at += chunk;
  }
  out.resize(encoder.finish_size());
  if (encoder.finish(out.data()) != out.size()) std::abort();
  text.append(out.data(), out.size());

  const std::string expected =
      "+++ZQFile: fuzz\r\n+++ZQBegin+++\r\n" + testkit::encoded_body(input, "\r\n") + "+++ZQEnd+++";
  if (text != expected || text.size() != vimbro::encoded_size(4, input.size())) std::abort();

  const vimbro::DecodedText decoded = vimbro::decode(text);
  if (!decoded.faults.empty() || decoded.sections.size() != 1 || decoded.sections[0].bytes != input)
    std::abort();
  return 0;
}
