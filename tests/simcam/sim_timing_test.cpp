#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "protocol/sensor_registers.h"
#include "raw_device.h"
#include "sim_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using simtest::RawDevice;

// A small window: 1336 x 488 pixel periods a frame.
class SimTimingTest : public simtest::SimulatedCameraTest {
 protected:
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    camera().SetTiming(simcam::Timing::Sensor);
    ASSERT_TRUE(device.WriteRegister(sensor::kRegReset, 0x10DC));
    ASSERT_TRUE(device.WriteRegister(sensor::kRegLineLength, 1336));
    ASSERT_TRUE(device.WriteRegister(sensor::kRegFrameLength, 488));
    ASSERT_TRUE(device.WriteRegister(sensor::kRegOutputWidth, 32));
    ASSERT_TRUE(device.WriteRegister(sensor::kRegOutputHeight, 32));
    ASSERT_TRUE(device.SetTransferPixels(1024));
  }
  // Time of `count` frames in a row.
  Clock::duration Frames(int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(device.ReadFrame(1024)) << i;
    return Clock::now() - start;
  }
  void Timeout(uint32_t ms) {
    uint8_t block[44] = {1, 0, 0, 0, static_cast<uint8_t>(ms), static_cast<uint8_t>(ms >> 8)};
    ASSERT_TRUE(device.Control(driver::IOCTL_SET_TIMEOUT, block, sizeof block, nullptr, 0));
  }
  RawDevice device;
};

// Simulated read-out time of `count` frames in a row, and the wall-clock time they took.
struct FrameTimes {
  int64_t simulatedUs;
  int64_t elapsedUs;
};

TEST_F(SimTimingTest, FramesTakeTheSensorsTimeAtThePixelClock) {
  // 1336 x 488 pixel periods: 27.2 ms at 24 MHz, twice that at 12 MHz, half at 48 MHz.
  const struct {
    uint16_t divider;
    int64_t frameUs;
  } clocks[] = {{sensor::kDividerNormal, 27165}, {sensor::kDividerHalf, 54330}, {sensor::kDividerHigh, 13582}};
  constexpr int kFrames = 3;
  std::vector<FrameTimes> times;
  for (const auto& clock : clocks) {
    ASSERT_TRUE(device.WriteRegister(sensor::kRegPixelClockDivider, clock.divider));
    const int64_t before = camera().Counters().readoutUs;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Frames(kFrames)).count();
    times.push_back({camera().Counters().readoutUs - before, elapsed});
    EXPECT_EQ(times.back().simulatedUs, kFrames * clock.frameUs) << clock.divider;
    // A loaded machine (or a sanitizer build) only ever adds wall-clock time.
    EXPECT_GE(elapsed, times.back().simulatedUs) << clock.divider;
    EXPECT_LT(elapsed, times.back().simulatedUs + 5000000) << clock.divider;
  }
  // The frame time scales with the clock: half the clock, twice the time.
  EXPECT_NEAR(times[1].simulatedUs, 2 * times[0].simulatedUs, kFrames);
  EXPECT_NEAR(2 * times[2].simulatedUs, times[0].simulatedUs, 2 * kFrames);
  // Fast timing keeps the simulated time but does not wait for it: three
  // full frames are 1.67 s of sensor time.
  ASSERT_TRUE(device.WriteRegister(sensor::kRegLineLength, 4110));
  ASSERT_TRUE(device.WriteRegister(sensor::kRegFrameLength, 3249));
  ASSERT_TRUE(device.WriteRegister(sensor::kRegPixelClockDivider, sensor::kDividerNormal));
  camera().SetTiming(simcam::Timing::Fast);
  const int64_t before = camera().Counters().readoutUs;
  const auto fast = Frames(kFrames);
  const int64_t simulatedUs = camera().Counters().readoutUs - before;
  EXPECT_EQ(simulatedUs, kFrames * 556391);
  EXPECT_LT(fast, std::chrono::microseconds(simulatedUs));
}

TEST_F(SimTimingTest, TriggerModeWaitsForTriggersUpToTheTimeout) {
  camera().SetTiming(simcam::Timing::Fast);
  Timeout(80);
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaTrigger, driver::kFpgaTriggerOn}));
  const auto start = Clock::now();
  EXPECT_FALSE(device.ReadFrame(1024));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80));
  EXPECT_EQ(camera().Counters().triggerTimeouts, 1u);
  // A trigger fired while the read waits lets the frame through.
  Timeout(5000);
  std::thread trigger([] {
    if (simtest::WaitUntil([] { return camera().ReadsWaitingForTrigger() == 1; })) camera().FireTrigger();
  });
  EXPECT_TRUE(device.ReadFrame(1024));
  trigger.join();
}

TEST_F(SimTimingTest, TriggersOutsideTriggerModeAreDropped) {
  camera().SetTiming(simcam::Timing::Fast);
  Timeout(60);
  camera().FireTrigger();
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaTrigger, driver::kFpgaTriggerOn}));
  EXPECT_FALSE(device.ReadFrame(1024));
}

TEST_F(SimTimingTest, PeriodicTriggerPacesTheFrames) {
  camera().SetTiming(simcam::Timing::Fast);
  camera().SetTriggerPeriodMs(20);
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaTrigger, driver::kFpgaTriggerOn}));
  const auto elapsed = Frames(5);
  EXPECT_GE(elapsed, std::chrono::milliseconds(80));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
  EXPECT_EQ(camera().Counters().framesDelivered, 5u);
}

TEST_F(SimTimingTest, StalledFrameFailsAtTheTimeout) {
  Timeout(70);
  camera().StallNextFrames(1);
  const auto start = Clock::now();
  EXPECT_FALSE(device.ReadFrame(1024));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(70));
  EXPECT_TRUE(device.ReadFrame(1024));
  EXPECT_EQ(camera().Counters().stalls, 1u);
}

}  // namespace
