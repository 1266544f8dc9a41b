// Inner loops: one full group through the bit-string codec, each tail group, and the decoder's
// core over a MiB of encoded text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bitcodec.h"
#include "driver.h"
#include "lines.h"
#include "section.h"

namespace {

void FullGroup(benchmark::State& state) {
  char bytes[3] = {'a', 'b', 'c'};
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes);
    encoder::GroupText group = encoder::MAKE_CBYTE(encoder::MAKE_CBITS({bytes, 3}).view());
    benchmark::DoNotOptimize(group);
    ++bytes[0];
  }
  state.SetBytesProcessed(state.iterations() * 3);
}
BENCHMARK(FullGroup);

void TailGroup(benchmark::State& state) {
  char bytes[2] = {'a', 'b'};
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes);
    encoder::GroupText group = encoder::tail_group({bytes, length});
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(TailGroup)->Arg(1)->Arg(2);

// A MiB of input bytes as encoded text with CR LF line ends.
std::string encoded_mebibyte() {
  std::string text = "+++ZQFile: data\r\n+++ZQBegin+++\r\n";
  std::size_t bytes = 1 << 20;
  std::uint32_t seed = 1;
  for (std::size_t group = 0; group < bytes / 3; ++group) {
    seed = seed * 1103515245 + 12345;
    for (int i = 3; i >= 0; --i) text += static_cast<char>(48 + ((seed >> (6 * i)) & 63));
    if (group % 17 == 16) text += "\r\n";
  }
  text += "\r\n+++ZQEnd+++\r\n";
  return text;
}

void DecoderCorePerMiB(benchmark::State& state) {
  const std::string text = encoded_mebibyte();
  const std::size_t block = 1 << 20;
  char out[decoder::kLineBytes];
  for (auto _ : state) {
    decoder::LineSplitter splitter;
    decoder::SectionDecoder reader;
    std::size_t decoded = 0;
    auto on_line = [&](std::string_view line, bool cut) { decoded += reader.line(line, cut, out).bytes; };
    for (std::size_t at = 0; at < text.size(); at += block)
      splitter.push(std::string_view(text).substr(at, block), on_line);
    splitter.finish(on_line);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(DecoderCorePerMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
