// A single-frame capture waiting for its frame ends at once when aborted
// from another thread, instead of at the driver's time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device_test_support.h"
#include "platform/tick.h"

namespace {

using Clock = std::chrono::steady_clock;
using CaptureAbortTest = devtest::DeviceTest;

TEST_F(CaptureAbortTest, AbortEndsAWaitingCapture) {
  device->SetWindow(0, 0, 320, 240, 0);
  device->SetDriverTimeout(6000);
  const struct {
    const char* name;
    bool stall;  // the driver answers nothing at all; else a trigger that never comes
  } cases[] = {{"waiting for a trigger", false}, {"stalled transfer", true}};
  for (const auto& c : cases) {
    device->SetTriggerMode(c.stall ? 0 : 1);
    if (c.stall) camera().StallNextFrames(1);
    const simcam::CameraCounters before = camera().Counters();
    int32_t result = -1;
    std::thread capture([&] { result = device->CaptureFrame(); });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    const auto waiting = [&] {
      return c.stall ? camera().Counters().stalls > before.stalls : camera().ReadsWaitingForTrigger() > 0;
    };
    while (!waiting() && Clock::now() < deadline) platform::SleepMs(1);
    ASSERT_TRUE(waiting()) << c.name;
    const auto start = Clock::now();
    device->AbortCapture();
    capture.join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000)) << c.name;
    EXPECT_EQ(result, kDeviceTransferFailed) << c.name;
    device->SetTriggerMode(0);
    EXPECT_EQ(device->CaptureFrame(), kDeviceOk) << c.name << ": the next capture is not affected";
  }
  device->AbortCapture();  // nothing in flight: no effect
  EXPECT_EQ(device->CaptureFrame(), kDeviceOk);
}

}  // namespace
