/*
 * Derives a wrapping 32-bit millisecond count from the steady clock plus an adjustable bias, and
 * builds sleeping to a deadline on it.
 */
#include "platform/tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {
std::atomic<uint32_t> g_tickBias{0};
}

uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<uint32_t>(ms) + g_tickBias.load(std::memory_order_relaxed);
}

void SetTickBiasForTesting(uint32_t bias) { g_tickBias.store(bias, std::memory_order_relaxed); }

void SleepMs(uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepUntilTick(uint32_t tick) {
  for (;;) {
    // The signed difference survives the wrap: tick 5 seen from 0xFFFFFFFB leaves 10. Deadlines
    // must therefore lie less than 2^31 ms ahead.
    const int32_t left = static_cast<int32_t>(tick - TickCount());
    if (left <= 0) return;
    SleepMs(static_cast<uint32_t>(left));
  }
}

}  // namespace platform
