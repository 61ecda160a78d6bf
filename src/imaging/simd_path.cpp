/*
 * Settles which vector path the process uses: the best one the processor supports, or a lower one
 * chosen by ZINTOR_SIMD or SetSimdPath.
 */
#include "imaging/simd_path.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/environment.h"

namespace {

// Indexed by the value of SimdPath, so the order must follow its enumerators.
constexpr const char* kNames[] = {"scalar", "sse2", "avx2", "avx512"};

SimdPath Detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
#ifdef ZINTOR_AVX512_KERNELS
  // The sharpening rows' byte permutes need VBMI, so AVX-512F alone is not enough.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
    return SimdPath::kAvx512;
#endif
#ifdef ZINTOR_AVX2_KERNELS
  if (__builtin_cpu_supports("avx2")) return SimdPath::kAvx2;
#endif
  if (__builtin_cpu_supports("sse2")) return SimdPath::kSse2;
#endif
  return SimdPath::kScalar;
}

SimdPath Requested(SimdPath supported) {
  const std::string wanted = platform::GetEnvironment("ZINTOR_SIMD");
  // An unknown or empty name matches nothing and leaves `supported`; "avx512" on an AVX2 processor
  // gives kAvx2.
  for (int32_t i = 0; i <= static_cast<int32_t>(SimdPath::kAvx512); ++i)
    if (wanted == kNames[i]) return std::min(static_cast<SimdPath>(i), supported);
  return supported;
}

std::atomic<SimdPath>& Active() {
  // Initialised once, on first use, so later changes to the variable have no effect.
  static std::atomic<SimdPath> path{Requested(SupportedSimdPath())};
  return path;
}

}  // namespace

SimdPath SupportedSimdPath() {
  static const SimdPath supported = Detect();
  return supported;
}

SimdPath ActiveSimdPath() { return Active().load(std::memory_order_relaxed); }

SimdPath SetSimdPath(SimdPath path) {
  const SimdPath chosen = std::min(path, SupportedSimdPath());
  // Relaxed suffices, as no other data is published through the path.
  Active().store(chosen, std::memory_order_relaxed);
  return chosen;
}

const char* SimdPathName(SimdPath path) { return kNames[static_cast<int32_t>(path)]; }
