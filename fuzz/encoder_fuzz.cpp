// The library's encoder on arbitrary bytes cut into arbitrary chunks, writing into buffers of
// arbitrary sizes, writes exactly what the bit-string codec of vimbro writes, in its envelope, and
// the library's decoder gives the bytes back, checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunks.h"
#include "classic_body.h"
#include "fuzz_kernels.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("encoder_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::Chunks chunks(input);

  // Chunks of input and buffers of output of fuzzer-chosen sizes, the buffers from 0 bytes up.
  std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("fuzz");
  std::string text;
  std::vector<char> out;
  bool stalled = false;  // the call before had no room: this one gets at least 1 byte
  auto call = [&](auto code) {
    out.assign(chunks.next() - (stalled ? 0 : 1), '\0');
    const vimbro::EncodeResult result = code(out.data(), out.size());
    if (result.written > out.size()) std::abort();
    stalled = out.empty();
    text.append(out.data(), result.written);
    return result;
  };
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t chunk = std::min(chunks.next(), input.size() - at);
    std::string_view rest = input.substr(at, chunk);
    for (vimbro::EncodeStatus status = vimbro::EncodeStatus::kOutputFull;
         status != vimbro::EncodeStatus::kDone;) {
      const vimbro::EncodeResult result =
          call([&](char* buffer, std::size_t capacity) { return encoder->encode(rest, buffer, capacity); });
      if (result.consumed > rest.size() || result.status == vimbro::EncodeStatus::kRefused) std::abort();
      rest.remove_prefix(result.consumed);
      status = result.status;
    }
    at += chunk;
  }
  for (vimbro::EncodeStatus status = vimbro::EncodeStatus::kOutputFull;
       status != vimbro::EncodeStatus::kDone;) {
    status =
        call([&](char* buffer, std::size_t capacity) { return encoder->finish(buffer, capacity); }).status;
    if (status == vimbro::EncodeStatus::kRefused) std::abort();
  }

  // The classic section, byte for byte, between the prelude's line and the trailer's, each a line
  // of its own; the size counted beforehand; and the decoder takes the whole as checked.
  const std::string classic =
      "+++ZQFile: fuzz\r\n+++ZQBegin+++\r\n" + testkit::encoded_body(input, "\r\n") + "+++ZQEnd+++";
  const std::size_t prelude_end = text.find("\r\n") + 2;
  if (prelude_end == std::string::npos + 2 || !text.starts_with("+++ZQText: ") ||
      text.compare(prelude_end, classic.size(), classic) != 0)
    std::abort();
  const std::string_view trailer = std::string_view(text).substr(prelude_end + classic.size());
  if (!trailer.starts_with("\r\n+++ZQCheck: ") || !trailer.ends_with("\r\n") ||
      trailer.find("\r\n", 2) != trailer.size() - 2)
    std::abort();
  if (text.size() != vimbro::encoded_size(4, input.size())) std::abort();

  if (encoder->bytes_in() != input.size() || !encoder->finished()) std::abort();
  const vimbro::DecodedText decoded = vimbro::decode(text);
  if (!decoded.faults.empty() || decoded.sections.size() != 1 || decoded.sections[0].bytes != input ||
      decoded.sections[0].check != vimbro::SectionCheck::kChecked)
    std::abort();
  return 0;
}
