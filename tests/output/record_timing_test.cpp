/*
 * Checks how CRecordTiming turns the millisecond timestamps given to FrameWritten into a frame
 * count, an end signal and a rate. The rate is frames * 100000 / elapsed milliseconds in integer
 * division, so 2 frames over 33 ms give 6060, in hundredths of a frame per second.
 */
#include "output/record_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordTiming, DurationZeroRecordsTwoFrames) {
  CRecordTiming timing(0);
  EXPECT_FALSE(timing.FrameWritten(5000));  // starts the clock
  EXPECT_TRUE(timing.FrameWritten(5033));   // the first one later ends it
  EXPECT_EQ(timing.Frames(), 2u);
  EXPECT_EQ(timing.Rate(), 2u * 100'000 / 33);
}

TEST(RecordTiming, TheFirstFrameAfterTheEndIsTheLast) {
  CRecordTiming timing(10'000);
  uint32_t t = 1000;
  int frames = 0;
  for (; frames < 149; ++frames, t += 67) ASSERT_FALSE(timing.FrameWritten(t)) << frames;
  EXPECT_FALSE(timing.FrameWritten(11'000));  // exactly the duration: not yet past it
  EXPECT_TRUE(timing.FrameWritten(11'001));
  EXPECT_EQ(timing.Frames(), 151u);
  EXPECT_EQ(timing.Rate(), 151u * 100'000 / 10'001);
}

TEST(RecordTiming, ClockWrapDoesNotEndEarly) {
  CRecordTiming timing(1000);
  EXPECT_FALSE(timing.FrameWritten(0xFFFFFF00u));
  EXPECT_FALSE(timing.FrameWritten(0x00000010u));  // 272 ms later, past the wrap
  EXPECT_TRUE(timing.FrameWritten(0x00000300u));
  // From 0xFFFFFF00 to 0x300 is 0x400 = 1024 ms in unsigned arithmetic, just past the 1000 ms
  // duration.
  EXPECT_EQ(timing.Rate(), 3u * 100'000 / 0x400);
}

TEST(RecordTiming, OneFrameHasNoMeasuredRate) {
  CRecordTiming timing(500);
  EXPECT_FALSE(timing.FrameWritten(77));
  EXPECT_EQ(timing.Rate(), 0u);
  EXPECT_EQ(CRecordTiming(500).Rate(), 0u);
}

}  // namespace
