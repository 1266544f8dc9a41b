// The choice of kernels: the processor is asked, and VIMBRO_KERNELS read, once, at the first use.
#include <array>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "kernels/kernels.h"
#include "vimbro/kernels.h"
#include "vimbro/names.h"

namespace vimbro::detail {

namespace {

// Every set this build has, the fastest first. Each stands under its instruction set's guard.
constexpr const Kernels* kCandidates[] = {
#if VIMBRO_KERNELS_AVX512
    &kAvx512Kernels,
#endif
#if VIMBRO_KERNELS_AVX2
    &kAvx2Kernels,
#endif
#if VIMBRO_KERNELS_SSSE3
    &kSsse3Kernels,
#endif
#if VIMBRO_KERNELS_NEON
    &kNeonKernels,
#endif
#if VIMBRO_KERNELS_SIMD128
    &kSimd128Kernels,
#endif
    &kPortableKernels,
};
constexpr std::size_t kCandidateCount = std::size(kCandidates);

const Kernels& fastest() {
  for (const Kernels* kernels : kCandidates)
    if (kernels->runs_here()) return *kernels;
  return kPortableKernels;
}

// The process's choice. The value is copied, as a later change of the environment may reuse the
// memory that getenv() pointed to.
struct ProcessChoice {
  std::string requested;
  Chosen chosen;
};

const ProcessChoice& process_choice() {
  static const ProcessChoice choice = [] {
    const char* value = std::getenv("VIMBRO_KERNELS");
    std::string requested = value != nullptr ? value : "";
    const Chosen chosen = choose_kernels(requested);
    return ProcessChoice{std::move(requested), chosen};
  }();
  return choice;
}

// The names of the sets that run here, portable first, in the order of supported_kernels().
struct Runnable {
  std::array<std::string_view, kCandidateCount> names{};
  std::size_t size = 0;
};

const Runnable& runnable() {
  static const Runnable names = [] {
    Runnable found;
    for (const Kernels& kernels : supported_kernels()) found.names[found.size++] = kernels.name;
    return found;
  }();
  return names;
}

}  // namespace

Chosen choose_kernels(std::string_view requested) {
  const Kernels& best = fastest();
  if (requested.empty()) return {&best, false, true};
  bool known = false;
  for (std::string_view name : kKernelNames) known = known || name == requested;
  for (const Kernels* kernels : kCandidates)
    if (kernels->name == requested && kernels->runs_here()) return {kernels, true, true};
  return {&best, known, false};
}

const Kernels& best_kernels() { return *process_choice().chosen.kernels; }

std::vector<Kernels> supported_kernels() {
  std::vector<Kernels> sets;
  for (std::size_t i = kCandidateCount; i-- > 0;)
    if (kCandidates[i]->runs_here()) sets.push_back(*kCandidates[i]);
  return sets;
}

}  // namespace vimbro::detail

namespace vimbro {

KernelChoice kernel_choice() noexcept {
  const detail::ProcessChoice& choice = detail::process_choice();
  return {choice.chosen.kernels->name, choice.requested, choice.chosen.known, choice.chosen.honoured};
}

KernelNames runnable_kernels() noexcept {
  const detail::Runnable& names = detail::runnable();
  return {names.names.data(), names.size};
}

std::string describe(const KernelChoice& choice) {
  if (choice.honoured) return {};
  std::string sets;
  for (std::string_view name : runnable_kernels()) sets.append(sets.empty() ? "" : ", ").append(name);
  // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) that is not there when a
  // string is added to a literal in front of it.
  std::string words = "VIMBRO_KERNELS: ";
  words.append(choice.known ? "kernel set '" : "unknown kernel set '").append(printable(choice.requested));
  words.append(choice.known ? "' does not run on this machine (it runs " : "' (this machine runs ");
  return words.append(sets).append(")");
}

}  // namespace vimbro
