/*
 * Settles on one instruction-set path for the process: the widest the processor supports, lowered
 * by an environment request at first use and held in an atomic that SetSimdPath can replace.
 * Requests are capped with std::min, so the enum's values must stay in order of width.
 */
#include "imaging/simd_path.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/environment.h"

namespace {

constexpr const char* kNames[] = {"scalar", "sse2", "avx2"};

SimdPath Detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
#ifdef ZINTOR_AVX2_KERNELS
  if (__builtin_cpu_supports("avx2")) return SimdPath::kAvx2;
#endif
  if (__builtin_cpu_supports("sse2")) return SimdPath::kSse2;
#endif
  return SimdPath::kScalar;
}

SimdPath Requested(SimdPath supported) {
  const std::string wanted = platform::GetEnvironment("ZINTOR_SIMD");
  // kNames is indexed by the enum's value, so both must keep the same order; a name that matches
  // none leaves the supported path.
  for (int32_t i = 0; i <= static_cast<int32_t>(SimdPath::kAvx2); ++i)
    if (wanted == kNames[i]) return std::min(static_cast<SimdPath>(i), supported);
  return supported;
}

std::atomic<SimdPath>& Active() {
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
  Active().store(chosen, std::memory_order_relaxed);
  return chosen;
}

const char* SimdPathName(SimdPath path) { return kNames[static_cast<int32_t>(path)]; }
