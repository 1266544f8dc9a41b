// Inner loops: one full group through the bit-string codec, each tail group, the decoder's core
// over a MiB of encoded text, and the erasure code: its multiply-add in every kernel set of the
// build, its encoding and its rebuild. VIMBRO_KERNELS chooses the kernel set of every row but
// the multiply-add's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bitcodec.h"
#include "driver.h"
#include "erasure/erasure.h"
#include "kernels/kernels.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/kernels.h"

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

// The library's decoder over the whole text in memory, bytes gathered in a 64 KiB buffer.
void DecoderCorePerMiB(benchmark::State& state) {
  const std::string text = encoded_mebibyte();
  std::vector<char> out(1285 * vimbro::kLineBytes);
  for (auto _ : state) {
    vimbro::Decoder decoder;
    std::size_t decoded = 0;
    if (!decoder.feed(text)) state.SkipWithError("text refused");
    decoder.finish();
    for (vimbro::Event event;
         (event = decoder.next(out.data(), out.size())).kind != vimbro::EventKind::kFinished;)
      decoded += event.size;
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(DecoderCorePerMiB)->Unit(benchmark::kMillisecond);

// size bytes from a fixed pseudo-random sequence.
std::string pseudo_random_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  return bytes;
}

// The envelope (the check value computed over every byte), or the classic text without it.
vimbro::EncodeOptions envelope(bool check) {
  vimbro::EncodeOptions options;
  options.check = check;
  return options;
}

// The library's encoder over 16 MiB in memory, in 64 KiB chunks as a tool feeds it; counted in
// bytes of text, the larger side, as memcpy of the same bytes is (MemcpyOfText16MiB).
void encode_16_mib(benchmark::State& state, bool check) {
  const std::string bytes = pseudo_random_bytes(16 << 20, 7);
  const std::size_t chunk = 64 << 10;
  // A buffer of a tool's write unit, which is not a whole number of lines.
  std::vector<char> text(128 << 10);
  for (auto _ : state) {
    std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("data", envelope(check));
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      const vimbro::EncodeResult result = encoder->encode(
          std::string_view(bytes).substr(at, std::min(chunk, bytes.size() - at)), text.data(), text.size());
      written += result.written;
      at += result.consumed;
    }
    written += encoder->finish(text.data(), text.size()).written;
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(vimbro::encoded_size(4, bytes.size(), envelope(check))));
}
void LibraryEncode16MiB(benchmark::State& state) { encode_16_mib(state, true); }
void LibraryEncode16MiBNoCheck(benchmark::State& state) { encode_16_mib(state, false); }
BENCHMARK(LibraryEncode16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryEncode16MiBNoCheck)->Unit(benchmark::kMillisecond);

// A store in memory, two growing vectors: what the encoder's batches cost without a file's.
struct VectorStore {
  std::vector<unsigned char> areas[2];
  vimbro::EncodeStore store() {
    vimbro::EncodeStore store;
    store.context = this;
    store.write = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      std::vector<unsigned char>& data = static_cast<VectorStore*>(context)->areas[static_cast<int>(area)];
      if (data.size() < offset + size) data.resize(offset + size);
      std::memcpy(data.data() + offset, bytes, size);
      return true;
    };
    store.read = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      const std::vector<unsigned char>& data =
          static_cast<VectorStore*>(context)->areas[static_cast<int>(area)];
      std::memcpy(bytes, data.data() + offset, size);
      return true;
    };
    return store;
  }
};

// The encoder over 64 MiB with 5 % repair data, the parity in memory or through a store.
void encode_repair_64_mib(benchmark::State& state, bool stored) {
  const std::string bytes = pseudo_random_bytes(64 << 20, 9);
  vimbro::EncodeOptions options;
  options.repair = 5;
  options.size = bytes.size();
  std::vector<char> text(128 << 10);
  VectorStore store;
  for (auto _ : state) {
    std::optional<vimbro::Encoder> encoder = stored ? vimbro::Encoder::create("data", options, store.store())
                                                    : vimbro::Encoder::create("data", options);
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      const vimbro::EncodeResult result = encoder->encode(
          std::string_view(bytes).substr(at, std::min<std::size_t>(64 << 10, bytes.size() - at)), text.data(),
          text.size());
      written += result.written;
      at += result.consumed;
    }
    for (vimbro::EncodeResult result{0, 0, vimbro::EncodeStatus::kOutputFull};
         result.status == vimbro::EncodeStatus::kOutputFull;) {
      result = encoder->finish(text.data(), text.size());
      written += result.written;
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(encode_repair_64_mib, in_memory, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_repair_64_mib, through_store, true)->Unit(benchmark::kMillisecond);

// The library's decoder over 16 MiB of text in 68-character lines with CR LF, fed in 64 KiB
// pieces into a 64 KiB buffer as a tool feeds it.
void decode_16_mib(benchmark::State& state, bool check) {
  const std::string bytes = pseudo_random_bytes(12 << 20, 9);
  const std::string text = vimbro::encode("data", bytes, envelope(check)).value();
  const std::size_t piece = 64 << 10;
  std::vector<char> out(1285 * vimbro::kLineBytes);
  for (auto _ : state) {
    vimbro::Decoder decoder;
    std::size_t decoded = 0;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      if (!decoder.feed(std::string_view(text).substr(at, piece))) state.SkipWithError("text refused");
      for (vimbro::Event event;
           (event = decoder.next(out.data(), out.size())).kind != vimbro::EventKind::kNeedInput;)
        decoded += event.size;
    }
    decoder.finish();
    for (vimbro::Event event;
         (event = decoder.next(out.data(), out.size())).kind != vimbro::EventKind::kFinished;)
      decoded += event.size;
    if (decoded != bytes.size()) state.SkipWithError("decoded the wrong number of bytes");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
void LibraryDecode16MiB(benchmark::State& state) { decode_16_mib(state, true); }
void LibraryDecode16MiBNoCheck(benchmark::State& state) { decode_16_mib(state, false); }
BENCHMARK(LibraryDecode16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryDecode16MiBNoCheck)->Unit(benchmark::kMillisecond);

// memcpy of the text of 16 MiB (22 MiB), from one buffer to another: the speed of memory that the
// library's encoder and decoder are held to, measured beside them.
void MemcpyOfText16MiB(benchmark::State& state) {
  const std::size_t size = vimbro::encoded_size(4, std::size_t{16} << 20);
  const std::string from = pseudo_random_bytes(size, 11);
  std::string to(size, '\0');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(MemcpyOfText16MiB)->Unit(benchmark::kMillisecond);

// One kernel set's multiply-add over 64 KiB, with a factor that is neither 0 nor 1; a set that
// this processor does not run is skipped.
void MultiplyAdd64KiB(benchmark::State& state, const vimbro::detail::Kernels* kernels) {
  if (!kernels->runs_here()) {
    state.SkipWithError("the processor does not run this set");
    return;
  }
  const std::string source = pseudo_random_bytes(64 << 10, 3);
  std::string target = pseudo_random_bytes(64 << 10, 5);
  const auto* src = reinterpret_cast<const unsigned char*>(source.data());
  auto* dst = reinterpret_cast<unsigned char*>(target.data());
  for (auto _ : state) {
    kernels->multiply_add(dst, src, 0x8E, source.size());
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK_CAPTURE(MultiplyAdd64KiB, portable, &vimbro::detail::kPortableKernels);
#if VIMBRO_KERNELS_SSSE3
BENCHMARK_CAPTURE(MultiplyAdd64KiB, ssse3, &vimbro::detail::kSsse3Kernels);
#endif
#if VIMBRO_KERNELS_AVX2
BENCHMARK_CAPTURE(MultiplyAdd64KiB, avx2, &vimbro::detail::kAvx2Kernels);
#endif
#if VIMBRO_KERNELS_AVX512
BENCHMARK_CAPTURE(MultiplyAdd64KiB, avx512, &vimbro::detail::kAvx512Kernels);
#endif
#if VIMBRO_KERNELS_NEON
BENCHMARK_CAPTURE(MultiplyAdd64KiB, neon, &vimbro::detail::kNeonKernels);
#endif
#if VIMBRO_KERNELS_SIMD128
BENCHMARK_CAPTURE(MultiplyAdd64KiB, simd128, &vimbro::detail::kSimd128Kernels);
#endif

// 100 data shards and 5 parity shards of 64 KiB each: 6.25 MiB of data with 5% repair.
struct ShardSet {
  static constexpr vimbro::detail::ErasureShape kShape{100, 5};
  static constexpr std::size_t kSize = 64 << 10;
  std::vector<std::string> bytes;
  std::vector<unsigned char*> pointers;
  ShardSet() {
    for (std::size_t s = 0; s < kShape.data_shards + kShape.parity_shards; ++s)
      bytes.push_back(pseudo_random_bytes(kSize, static_cast<std::uint32_t>(s + 1)));
    for (std::string& shard : bytes) pointers.push_back(reinterpret_cast<unsigned char*>(shard.data()));
  }
};

// Bytes processed: the data shards' bytes.
void ErasureEncode100Plus5(benchmark::State& state) {
  ShardSet set;
  const std::vector<const unsigned char*> data(set.pointers.begin(), set.pointers.begin() + 100);
  const std::vector<unsigned char*> parity(set.pointers.begin() + 100, set.pointers.end());
  for (auto _ : state) {
    if (vimbro::detail::encode_parity(ShardSet::kShape, data, parity, ShardSet::kSize) !=
        vimbro::detail::ErasureStatus::kDone)
      state.SkipWithError("encode refused");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 100 * static_cast<int64_t>(ShardSet::kSize));
}
BENCHMARK(ErasureEncode100Plus5)->Unit(benchmark::kMillisecond);

// Five data shards lost, rebuilt from the other 95 and the parity. Bytes processed: the data
// shards' bytes, as for the encoding.
void ErasureRebuild5Of100Plus5(benchmark::State& state) {
  ShardSet set;
  const std::vector<const unsigned char*> data(set.pointers.begin(), set.pointers.begin() + 100);
  const std::vector<unsigned char*> parity(set.pointers.begin() + 100, set.pointers.end());
  if (vimbro::detail::encode_parity(ShardSet::kShape, data, parity, ShardSet::kSize) !=
      vimbro::detail::ErasureStatus::kDone)
    state.SkipWithError("encode refused");
  const std::size_t missing[] = {3, 20, 41, 62, 99};
  for (auto _ : state) {
    if (vimbro::detail::rebuild_shards(ShardSet::kShape, set.pointers, missing, ShardSet::kSize) !=
        vimbro::detail::ErasureStatus::kDone)
      state.SkipWithError("rebuild refused");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 100 * static_cast<int64_t>(ShardSet::kSize));
}
BENCHMARK(ErasureRebuild5Of100Plus5)->Unit(benchmark::kMillisecond);

}  // namespace

// Google Benchmark's main, after the check of VIMBRO_KERNELS: a value that the library cannot
// honour ends the run with status 2, and the set in use goes into the report's context.
int main(int argc, char** argv) {
  const vimbro::KernelChoice choice = vimbro::kernel_choice();
  if (!choice.honoured) {
    std::fprintf(stderr, "codec_bench: %s\n", vimbro::describe(choice).c_str());
    return 2;
  }
  benchmark::AddCustomContext("kernels", std::string(choice.active));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
