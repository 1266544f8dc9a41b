// The kernel set the library runs, and the environment variable VIMBRO_KERNELS that forces one.
//
// The inner loops of encoding and decoding (the kernels) come in sets, one per instruction set:
// "portable" everywhere, "ssse3", "avx2" and "avx512" (AVX-512 F, BW and VBMI) on x86 processors
// that have them, "neon" on arm64, "simd128" in a WebAssembly build. Every set writes and
// reads exactly the same text; the choice changes speed, never results. By default the library
// runs the fastest set that its build has and the processor runs.
//
// VIMBRO_KERNELS=portable, ssse3, avx2, avx512 or neon forces that set, for tests and benchmarks. The library
// reads the variable once, at its first use (the first Encoder or Decoder made, the first encode()
// or decode(), or the first kernel_choice()), and never again: setting it later in the same
// process changes nothing. It reads it with std::getenv, which must not race with a change of the
// environment in another thread.
//
//   unset or empty         the fastest set; honoured
//   a set that runs here   that set; honoured
//   an unknown name        the fastest set; not honoured, not known ("AVX2", " avx2" are unknown)
//   a set that the build lacks or the processor does not run
//                          the fastest set; not honoured, known
//
// The library goes on in every case: whether a value that was not honoured is an error is the
// caller's decision (the tools refuse to run).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "api.h"

namespace vimbro {

struct KernelChoice {
  std::string_view active;     // the set in use
  std::string_view requested;  // the value of VIMBRO_KERNELS; empty when unset or empty
  bool known = false;          // requested is the name of a set, whether or not it runs here
  bool honoured = false;       // requested is empty, or it is the set in use
};

// The library's choice, made at its first use. The views stay valid for the life of the program.
// Never throws (when the few bytes of the value's copy cannot be allocated at the first use, the
// program ends, as for any call that must not throw).
VIMBRO_API KernelChoice kernel_choice() noexcept;

// Names of kernel sets: a range of string views, valid for the life of the program.
struct KernelNames {
  const std::string_view* first = nullptr;
  std::size_t size = 0;
  const std::string_view* begin() const { return first; }
  const std::string_view* end() const { return first + size; }
};

// The sets that this build has and this processor runs, the portable set first, the fastest last.
VIMBRO_API KernelNames runnable_kernels() noexcept;

// Why a choice was not honoured, in one line without a line end, for a message "PROGRAM: what".
// The value is quoted and escaped as printable() escapes it, and the sets that run are named:
//   VIMBRO_KERNELS: unknown kernel set 'foo' (this machine runs portable, ssse3, avx2)
//   VIMBRO_KERNELS: kernel set 'avx2' does not run on this machine (it runs portable)
// Empty for a choice that was honoured. Any KernelChoice may be given; only requested, known and
// honoured are read.
VIMBRO_API std::string describe(const KernelChoice& choice);

}  // namespace vimbro
