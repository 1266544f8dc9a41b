// The parts of a file, some dropped, given twice or damaged at random, joined in a shuffled order:
// a file that the join gives is the very file that was split, and one whose parts all came whole
// is always given. Joining rebuilds the file or gives nothing, never other bytes.
//
// The input: its first byte says the part size (300 + 40 times it), its second the parity (0 to
// 40 %), its third the order's seed, its fourth how many steps (up to 15); each step is five
// bytes: what (drop a part, give one twice, damage one), which part, and where; the rest is the
// file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_kernels.h"
#include "part_texts.h"
#include "text_damage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::require_kernels_as_asked("parts_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 4) return 0;
  const std::uint64_t part_size = 300 + 40 * std::uint64_t{static_cast<unsigned char>(input[0])};
  const unsigned percent = static_cast<unsigned char>(input[1]) % 41;
  const unsigned seed = static_cast<unsigned char>(input[2]);
  const std::size_t steps = static_cast<unsigned char>(input[3]) % 16;
  input.remove_prefix(4);
  struct Step {
    unsigned char kind;
    std::uint32_t place;
  };
  std::vector<Step> planned;
  for (std::size_t i = 0; i < steps && input.size() >= 5; ++i) {
    std::uint32_t place = 0;
    for (int b = 1; b <= 4; ++b) place = place << 8 | static_cast<unsigned char>(input[b]);
    planned.push_back({static_cast<unsigned char>(input[0]), place});
    input.remove_prefix(5);
  }
  const std::string bytes(input);
  std::vector<std::string> texts = testkit::part_texts("fuzz.bin", bytes, part_size, percent);
  if (texts.empty()) return 0;  // a size too small for this file: nothing to join
  bool all_whole = true;
  for (const Step& step : planned) {
    if (texts.empty()) break;
    const std::size_t part = fuzz::pick(step.place, texts.size());
    switch (step.kind % 3) {
      case 0:
        texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(part));
        all_whole = false;
        break;
      case 1:
        texts.push_back(texts[part]);
        break;
      default:
        fuzz::damage(texts[part], step.kind / 3, step.place >> 8);
        all_whole = false;
        break;
    }
  }
  std::shuffle(texts.begin(), texts.end(), std::mt19937(seed));
  const testkit::Joined joined = testkit::join_texts(texts, 1 + seed * 37);
  for (const testkit::Joined::File& file : joined.files) {
    const bool given = file.report.outcome == vimbro::JoinOutcome::kWhole ||
                       file.report.outcome == vimbro::JoinOutcome::kRebuilt;
    if (given && (file.report.name != "fuzz.bin" || file.bytes != bytes)) std::abort();
  }
  if (all_whole &&
      (joined.files.size() != 1 || joined.files[0].report.outcome != vimbro::JoinOutcome::kWhole))
    std::abort();
  return 0;
}
