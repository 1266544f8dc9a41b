// Which instruction sets' kernels this build has, decided here alone from the compiler's target.
//
// Each set has one guard, 1 or 0. Its declaration, its source file and its entry among the
// candidates stand under it, so that a build for a processor without the set never names it.
// Every kernel file is always compiled; a file whose guard is 0 is empty. A set's code is compiled
// for its instruction set by a target region rather than by options of the build, so that the
// guard is the only place that knows the processor.
#pragma once

// x86 with GCC or Clang: the compiler reaches SSSE3, AVX2 and AVX-512 through target regions and
// asks the processor through __builtin_cpu_supports. Emscripten targets WebAssembly even where the build
// calls the processor x86, so it is ruled out by name as well.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define VIMBRO_KERNELS_SSSE3 1
#define VIMBRO_KERNELS_AVX2 1
#define VIMBRO_KERNELS_AVX512 1
#else
#define VIMBRO_KERNELS_SSSE3 0
#define VIMBRO_KERNELS_AVX2 0
#define VIMBRO_KERNELS_AVX512 0
#endif

// aarch64: NEON is part of every processor of the architecture, and its compilers enable it.
#if defined(__aarch64__) && defined(__ARM_NEON)
#define VIMBRO_KERNELS_NEON 1
#else
#define VIMBRO_KERNELS_NEON 0
#endif

// WebAssembly SIMD: a build with -msimd128 (the WebAssembly build's own) has it, and an engine
// without SIMD does not load such a module at all, so nothing is asked at run time.
#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)
#define VIMBRO_KERNELS_SIMD128 1
#else
#define VIMBRO_KERNELS_SIMD128 0
#endif

// VIMBRO_TARGET_BEGIN("avx2") ... VIMBRO_TARGET_END: the functions defined between them are
// compiled for the instruction set named. Every header goes before the region, so that no inline
// function of a header is compiled for the set and then shared with code that runs anywhere.
#define VIMBRO_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VIMBRO_TARGET_BEGIN(set) \
  VIMBRO_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define VIMBRO_TARGET_END VIMBRO_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define VIMBRO_TARGET_BEGIN(set) VIMBRO_PRAGMA(GCC push_options) VIMBRO_PRAGMA(GCC target(set))
#define VIMBRO_TARGET_END VIMBRO_PRAGMA(GCC pop_options)
#endif

// VIMBRO_AVX512_BEGIN ... VIMBRO_AVX512_END: a region for the avx512 set (AVX-512 F, BW and VBMI,
// which runs_avx512() asks the processor for). GCC 12's AVX-512 intrinsics start from an
// undefined register, which its -Wmaybe-uninitialized takes for a fault in every function that
// inlines them; they are the compiler's own headers, so that one warning is off in the region.
#if defined(__GNUC__) && !defined(__clang__)
#define VIMBRO_AVX512_BEGIN                                     \
  VIMBRO_PRAGMA(GCC diagnostic push)                            \
  VIMBRO_PRAGMA(GCC diagnostic ignored "-Wmaybe-uninitialized") \
  VIMBRO_TARGET_BEGIN("avx512f,avx512bw,avx512vbmi")
#define VIMBRO_AVX512_END VIMBRO_TARGET_END VIMBRO_PRAGMA(GCC diagnostic pop)
#else
#define VIMBRO_AVX512_BEGIN VIMBRO_TARGET_BEGIN("avx512f,avx512bw,avx512vbmi")
#define VIMBRO_AVX512_END VIMBRO_TARGET_END
#endif
