#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "device_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using simcam::FaultKind;
using simtest::WaitUntil;

// Faults injected into a free-running stream of small stamped frames, read
// the way the camera object's preview loop reads them.
class StreamFaultTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);
    camera().SetFrameStamps(true);
    frame.assign(device->EffectiveFrameBytes(), 0);
  }
  void TearDown() override {
    if (device != nullptr) device->StopStream();
    DeviceTest::TearDown();
  }

  struct StreamRun {
    int32_t lastWait = -1;  // what ended the reading
    int32_t stopResult = -1;
    uint32_t delivered = 0;
    uint32_t foreign = 0;  // frames the camera never produced whole
  };
  // Reads until WaitFrame reports the end of the stream or `frames` were
  // taken, then stops the stream.
  StreamRun Run(uint32_t frames = UINT32_MAX) {
    StreamRun run;
    EXPECT_EQ(device->StartStream(), kDeviceOk);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (run.delivered < frames && Clock::now() < deadline) {
      run.lastWait = device->WaitFrame();
      if (run.lastWait == kWaitFailed || run.lastWait == kWaitStopped) break;
      if (run.lastWait != kWaitFrameReady) continue;
      EXPECT_EQ(device->FetchFrame(frame.data(), frame.size()), kDeviceOk);
      ++run.delivered;
      if (!simcam::CheckFrameStamp(frame.data(), frame.size())) ++run.foreign;
    }
    run.stopResult = device->StopStream();
    return run;
  }
  // A stream that delivers `frames` whole frames and stops cleanly.
  void ExpectHealthyStream(uint32_t frames) {
    const StreamRun run = Run(frames);
    EXPECT_EQ(run.delivered, frames);
    EXPECT_EQ(run.foreign, 0u);
    EXPECT_EQ(run.stopResult, kDeviceOk);
  }
  std::vector<uint8_t> frame;
};

TEST_F(StreamFaultTest, AThousandFaultsAreReportedAndNoDamagedFrameIsHandedOver) {
  ASSERT_TRUE(camera().InjectFaults("random:0.3:2027:drop+corrupt+truncate+delay"));
  device->SetDriverTimeout(2000);
  uint32_t delivered = 0, foreign = 0, ended = 0, streams = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (camera().Counters().faults.Total() < 1000 && Clock::now() < deadline) {
    const simcam::FaultCounts before = camera().Counters().faults;
    const StreamRun run = Run();
    const simcam::FaultCounts after = camera().Counters().faults;
    ++streams;
    delivered += run.delivered;
    foreign += run.foreign;
    ASSERT_EQ(run.lastWait, kWaitFailed) << "stream " << streams << " ended without its failure";
    ASSERT_EQ(run.stopResult, kDeviceTransferFailed);
    ++ended;
    // Exactly one fatal fault per stream: a drop, a corruption, or the
    // second short transfer (the first is forgiven).
    const auto struck = [&](FaultKind kind) { return after.Of(kind) - before.Of(kind); };
    const uint32_t fatal = struck(FaultKind::Drop) + struck(FaultKind::Corrupt);
    const uint32_t shorts = struck(FaultKind::Truncate);
    EXPECT_EQ(fatal + (shorts == 2 ? 1u : 0u), 1u) << "stream " << streams;
    EXPECT_LE(shorts, 2u);
    EXPECT_EQ(device->stream.shortTransfers.load(), shorts);
  }
  const simcam::CameraCounters counters = camera().Counters();
  EXPECT_GE(counters.faults.Total(), 1000u);
  EXPECT_GT(counters.faults.Of(FaultKind::Delay), 0u);
  EXPECT_GT(delivered, 0u);
  EXPECT_EQ(foreign, 0u) << "torn, short or damaged frames handed over as good";
  EXPECT_EQ(ended, streams);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0);
  EXPECT_EQ(camera().OpenHandles(), 0);
}

TEST_F(StreamFaultTest, DelaysSlowTheStreamWithoutEndingIt) {
  ASSERT_TRUE(camera().InjectFaults("delay@2:30,delay@5:30"));
  ExpectHealthyStream(8);
  EXPECT_EQ(camera().Counters().faults.Of(FaultKind::Delay), 2u);
}

TEST_F(StreamFaultTest, UnplugEndsTheStreamAndANewDeviceObjectBehaves) {
  ASSERT_TRUE(camera().InjectFaults("unplug@3"));
  const StreamRun run = Run();
  EXPECT_EQ(run.lastWait, kWaitFailed);
  EXPECT_EQ(run.stopResult, kDeviceTransferFailed);
  EXPECT_EQ(run.foreign, 0u);
  EXPECT_FALSE(camera().Present());
  // Starting again on the vanished camera: the thread cannot open it.
  const StreamRun gone = Run();
  EXPECT_EQ(gone.lastWait, kWaitFailed);
  EXPECT_EQ(gone.stopResult, kDeviceOpenFailed);
  EXPECT_EQ(gone.delivered, 0u);
  EXPECT_EQ(device->CaptureFrame(), kDeviceOpenFailed);
  device.reset();
  EXPECT_EQ(camera().OpenHandles(), 0);

  // A device object made while the camera is away finds no camera.
  device = std::make_unique<CZintor7200KVNXRSdk>();
  EXPECT_FALSE(device->IsSlotPresent(0));
  EXPECT_EQ(Run().stopResult, kDeviceOpenFailed);
  device.reset();

  camera().SetPresent(true);
  device = std::make_unique<CZintor7200KVNXRSdk>();
  EXPECT_TRUE(device->IsSlotPresent(0));
  ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);
  ExpectHealthyStream(20);
}

TEST_F(StreamFaultTest, CameraThatComesBackStreamsAgainOnTheSameObject) {
  ASSERT_TRUE(camera().InjectFaults("unplug@1:40"));
  EXPECT_EQ(Run().stopResult, kDeviceTransferFailed);
  ASSERT_TRUE(WaitUntil([] { return camera().Present(); }));
  ExpectHealthyStream(10);
}

TEST_F(StreamFaultTest, StopAndDestroyDuringAnUnplugNeverHang) {
  ASSERT_TRUE(camera().InjectFaults("unplug@20"));
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  ASSERT_TRUE(WaitUntil([] { return !camera().Present(); }));
  const auto start = Clock::now();
  device.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(camera().OpenHandles(), 0);
}

// Single-frame capture under each fault: failures are 19 with the handle
// closed, and the next capture reopens and delivers a whole frame.
TEST_F(StreamFaultTest, CaptureReportsEveryFaultAndRecovers) {
  const struct {
    const char* plan;
    int32_t result;
  } cases[] = {{"drop@0", kDeviceTransferFailed},
               {"corrupt@0:3", kDeviceTransferFailed},
               {"truncate@0:90", kDeviceTransferFailed},
               {"delay@0:10", kDeviceOk}};
  for (const auto& c : cases) {
    ASSERT_TRUE(camera().InjectFaults(c.plan));
    EXPECT_EQ(device->CaptureFrame(), c.result) << c.plan;
    EXPECT_EQ(device->frameHandle != 0, c.result == kDeviceOk) << c.plan;
    if (c.result != kDeviceOk) {
      ASSERT_EQ(device->CaptureFrame(), kDeviceOk) << c.plan;
    }
    ASSERT_EQ(device->CopyCapturedFrame(frame.data(), frame.size()), kDeviceOk);
    EXPECT_TRUE(camera().IsProducedFrame(frame.data(), frame.size())) << c.plan;
    EXPECT_TRUE(simcam::CheckFrameStamp(frame.data(), frame.size())) << c.plan;
  }
}

}  // namespace
