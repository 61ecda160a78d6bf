// Which vector width the pixel kernels use, chosen once from the processor's
// features. ZINTOR_SIMD=scalar|sse2|avx2|avx512 asks for a narrower path (never one
// the processor lacks); tests switch paths to check each against the plain
// kernels.
#pragma once

#include <cstdint>

// Files of AVX2 kernels switch their target with GCC's pragmas, which clang
// does not take; a clang build (the fuzz targets) runs the SSE2 kernels.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(ZINTOR_NO_SIMD)
#define ZINTOR_AVX2_KERNELS 1
#define ZINTOR_AVX512_KERNELS 1
#endif

// Opens and closes a stretch of AVX-512 kernels: the 512-bit integer and
// float instructions with byte permutes (VBMI), as Ice Lake and Zen 4 and
// later cores have them. Headers included inside it compile for it too.
// Every such core has PREFETCHW too, which older ones run as a no-op. GCC
// 12's 512-bit intrinsics start from an undefined register they never
// read, which its uninitialised-value warnings report inside them.
#define ZINTOR_BEGIN_AVX512                                                                            \
  _Pragma("GCC push_options")                                                                          \
      _Pragma("GCC target(\"avx2,fma,bmi,bmi2,avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,prfchw\")") \
          _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")    \
              _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define ZINTOR_END_AVX512 _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")

// Each path runs the kernels of the widest narrower path where it has none
// of its own.
enum class SimdPath : int32_t { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

// The widest path this processor runs.
SimdPath SupportedSimdPath();
// The path the kernels take now.
SimdPath ActiveSimdPath();
// Selects `path`, lowered to what the processor supports; returns the path
// now active. For tests and start-up only: not while kernels run.
SimdPath SetSimdPath(SimdPath path);
const char* SimdPathName(SimdPath path);
