// The preview's frame rate in tenths of frames per second.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFrameRateIntervalMs = 1000;

struct FrameRateMeter {
  int32_t rate = 0;
  int32_t frames = 0;  // delivered since `since`
  uint32_t since = 0;  // millisecond tick the interval started

  // Counts one frame at tick `now`; once more than a second has passed the
  // rate becomes frames x 10000 / elapsed and a new interval starts.
  int32_t Count(uint32_t now) {
    ++frames;
    const uint32_t elapsed = now - since;  // wraps with the tick
    if (elapsed > kFrameRateIntervalMs) {
      rate = static_cast<int32_t>(static_cast<double>(frames) * 10000.0 / static_cast<double>(elapsed));
      frames = 0;
      since = now;
    }
    return rate;
  }
};
