/*
 * Checks that the meter counts frames until more than 1000 ms have passed, then returns the rate
 * in tenths, cut to a whole number, and starts a new interval at that frame's tick.
 */
#include "camera/frame_rate.h"

#include <gtest/gtest.h>

namespace {

// Frames at 7.5 per second: one every 133 1/3 ms from `start`.
int32_t RateAfter(int32_t frames, uint32_t start, FrameRateMeter& meter) {
  int32_t rate = 0;
  for (int32_t k = 1; k <= frames; ++k) rate = meter.Count(start + static_cast<uint32_t>(k * 400 / 3));
  return rate;
}

TEST(FrameRateMeter, TenthsOfFramesPerSecondOverJustOverASecond) {
  const struct {
    // The second start lies 512 ms before the 32-bit wrap, so the fourth frame, at 533 ms, already
    // has a small tick.
    const char* name;
    uint32_t start;
  } cases[] = {{"mid-range tick", 500000}, {"across the tick's wrap", 0xFFFFFE00u}};
  for (const auto& c : cases) {
    FrameRateMeter meter{0, 0, c.start};
    EXPECT_EQ(RateAfter(7, c.start, meter), 0) << c.name << ": under a second keeps the last value";
    EXPECT_EQ(meter.frames, 7) << c.name;
    // 8 x 10000 / 1066 is 75.04, hence 75.
    EXPECT_EQ(meter.Count(c.start + 1066), 75) << c.name << ": 8 frames in 1066 ms";
    EXPECT_EQ(meter.frames, 0) << c.name;
    EXPECT_EQ(meter.since, c.start + 1066) << c.name;
  }
}

TEST(FrameRateMeter, ExactlyOneSecondDoesNotCloseTheInterval) {
  FrameRateMeter meter{42, 0, 1000};
  EXPECT_EQ(meter.Count(2000), 42);
  EXPECT_EQ(meter.Count(2001), 19);  // 2 frames in 1001 ms, truncated
}

}  // namespace
