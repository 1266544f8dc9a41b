// A text in its envelope, damaged at random: lines lost, doubled, swapped, characters changed,
// added or taken away. Whatever the damage, a section that the decoder ends as checked has the
// very name and bytes that were encoded: the envelope lets no damage through as a checked file.
//
// The input: its first byte says how many damages (up to 15), each of the next five bytes per
// damage what and where; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_kernels.h"
#include "text_damage.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

namespace {

constexpr std::string_view kName = "fuzz.bin";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::require_kernels_as_asked("damage_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t damages = static_cast<unsigned char>(input[0]) % 16;
  input.remove_prefix(1);
  std::vector<std::pair<unsigned char, std::uint32_t>> steps;
  for (std::size_t i = 0; i < damages && input.size() >= 5; ++i) {
    std::uint32_t place = 0;
    for (int b = 1; b <= 4; ++b) place = place << 8 | static_cast<unsigned char>(input[b]);
    steps.emplace_back(static_cast<unsigned char>(input[0]), place);
    input.remove_prefix(5);
  }
  const std::string bytes(input);
  std::string text = *vimbro::encode(kName, bytes);
  for (const auto& [kind, place] : steps) fuzz::damage(text, kind, place);
  const vimbro::DecodedText decoded = vimbro::decode(text);
  for (const vimbro::Section& section : decoded.sections)
    if (section.check == vimbro::SectionCheck::kChecked && (section.name != kName || section.bytes != bytes))
      std::abort();
  // Undamaged, the text decodes whole and checked.
  if (steps.empty() &&
      (decoded.sections.size() != 1 || decoded.sections[0].check != vimbro::SectionCheck::kChecked ||
       decoded.sections[0].bytes != bytes))
    std::abort();
  return 0;
}
