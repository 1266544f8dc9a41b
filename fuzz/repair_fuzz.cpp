// A text with repair data, damaged at random: lines lost, doubled, swapped, characters changed,
// added or taken away. Whatever the damage, a section that the Repairer reports rebuilt has the
// very name and bytes that were encoded: repair rebuilds the file or nothing, never other bytes.
//
// The input: its first byte says how many damages (up to 15), its second the amount of repair
// data (1 to 40 %), each of the next five bytes per damage what and where; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_kernels.h"
#include "repair_store.h"
#include "text_damage.h"
#include "vimbro/encoder.h"
#include "vimbro/repair.h"

namespace {

constexpr std::string_view kName = "fuzz.bin";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::require_kernels_as_asked("repair_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const std::size_t damages = static_cast<unsigned char>(input[0]) % 16;
  const unsigned percent = 1 + static_cast<unsigned char>(input[1]) % 40;
  input.remove_prefix(2);
  std::vector<std::pair<unsigned char, std::uint32_t>> steps;
  for (std::size_t i = 0; i < damages && input.size() >= 5; ++i) {
    std::uint32_t place = 0;
    for (int b = 1; b <= 4; ++b) place = place << 8 | static_cast<unsigned char>(input[b]);
    steps.emplace_back(static_cast<unsigned char>(input[0]), place);
    input.remove_prefix(5);
  }
  const std::string bytes(input);
  vimbro::EncodeOptions options;
  options.repair = percent;
  options.size = bytes.size();
  std::string text = *vimbro::encode(kName, bytes, options);
  for (const auto& [kind, place] : steps) fuzz::damage(text, kind, place);
  testkit::MemoryStore store;
  // A doubled prelude starts a section anew: each file is held to the bytes while it is there.
  store.on_done([&bytes](const vimbro::RepairReport& report, const std::string& file) {
    if (report.outcome == vimbro::RepairOutcome::kRebuilt && (report.name != kName || file != bytes))
      std::abort();
  });
  vimbro::Repairer repairer(store.store());
  repairer.feed(text);
  repairer.finish();
  // Undamaged, the text is rebuilt as it is, nothing lost.
  if (steps.empty() &&
      (repairer.reports().size() != 1 || repairer.reports()[0].outcome != vimbro::RepairOutcome::kRebuilt ||
       repairer.reports()[0].rebuilt_lines != 0))
    std::abort();
  return 0;
}
