// Which vector width the pixel kernels use, chosen once from the processor's
// features. ZINTOR_SIMD=scalar|sse2|avx2 asks for a narrower path (never one
// the processor lacks); tests switch paths to check each against the plain
// kernels.
#pragma once

#include <cstdint>

// Files of AVX2 kernels switch their target with GCC's pragmas, which clang
// does not take; a clang build (the fuzz targets) runs the SSE2 kernels.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(ZINTOR_NO_SIMD)
#define ZINTOR_AVX2_KERNELS 1
#endif

enum class SimdPath : int32_t { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The widest path this processor runs.
SimdPath SupportedSimdPath();
// The path the kernels take now.
SimdPath ActiveSimdPath();
// Selects `path`, lowered to what the processor supports; returns the path
// now active. For tests and start-up only: not while kernels run.
SimdPath SetSimdPath(SimdPath path);
const char* SimdPathName(SimdPath path);
