// Trigger mode: one frame per trigger, its frame record, and stops that do
// not wait for the driver's time-out.
#include <chrono>

#include "acquisition_fixture.h"
#include "platform/tick.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every wait in these tests has a deadline, so a trigger thread that never starts its read fails
// the test instead of hanging it.
class TriggerMode : public AcquisitionFixture {
 protected:
  // Waits until the trigger thread's capture is waiting for a trigger.
  static bool CaptureWaiting() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameWaitMs);
    // The read is issued on another thread, so the simulator's count is polled until it leaves
    // zero. Calling this before FireTrigger keeps the order fixed: read pending first, trigger
    // second.
    while (Sim(0).ReadsWaitingForTrigger() == 0) {
      if (Clock::now() > deadline) return false;
      platform::SleepMs(1);
    }
    return true;
  }
};

TEST_F(TriggerMode, OneFramePerTrigger) {
  const int32_t h = OpenWith(320, 240);
  CZintor& camera = Camera(h);
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  platform::WindowHandle target = platform::CreateMessageWindow();
  // Three bytes per pixel need no row padding here: 320 * 3 = 960 is already a multiple of 4,
  // giving 230400 bytes in all.
  std::vector<uint8_t> buffer(320 * 3 * 240);
  ASSERT_EQ(Zintor_Trigger(h, target, buffer.data(), static_cast<int32_t>(buffer.size()), 1), 1);
  EXPECT_EQ(camera.runMode.load(), 3);
  EXPECT_EQ(Sim(0).DriverTimeoutMs(), 6000);
  std::vector<uint64_t> wParams;
  for (int trigger = 0; trigger < 3; ++trigger) {
    ASSERT_TRUE(CaptureWaiting()) << trigger;
    // A zero wait is enough because the read is known to be pending at this point, so any message
    // already queued would have come without a trigger.
    EXPECT_FALSE(NextFrameMessage(target, 0).has_value()) << "no frame before the trigger";
    Sim(0).FireTrigger();
    const auto message = NextFrameMessage(target);
    ASSERT_TRUE(message.has_value()) << trigger;
    EXPECT_EQ(message->lParam, 0);
    wParams.push_back(message->wParam);
  }
  // The records are checked only after all three triggers, so a later frame that reused an earlier
  // frame's record would show up here.
  ExpectOwnRecordPerFrame(camera, wParams);
  ASSERT_TRUE(CaptureWaiting());
  EXPECT_FALSE(NextFrameMessage(target, 100).has_value()) << "nothing without a trigger";
  // The refused call passes a null buffer and size 0. The frame info checked after the stop still
  // points at `buffer`, so a refusal must leave the running mode's settings alone.
  EXPECT_EQ(Zintor_Trigger(h, target, nullptr, 0, 0), 0) << "never a second trigger thread";
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});

  ASSERT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_EQ(camera.runMode.load(), 0);
  EXPECT_EQ(Fields(FrameInfoOf(camera)), Fields({32, 320, 240, 24, 0, 0, buffer.data()}));
  // The caller's buffer must hold the same bytes as the 24-bit output image. The comparison waits
  // until the stop has returned, so that neither side is still being filled.
  EXPECT_EQ(buffer, Pixels(*camera.image24));
  platform::DestroyPlatformWindow(target);
}

TEST_F(TriggerMode, PeriodicTriggersFromTheEnvironmentDeliverFrames) {
  // Copying the current configuration changes the trigger period alone. It is applied before the
  // camera is opened, and from then on no test code has to fire a trigger.
  simcam::SimConfig config = simcam::Simulator::Instance().Config();
  config.triggerPeriodMs = 20;
  simcam::Simulator::Instance().Configure(config);
  const int32_t h = OpenWith(320, 240, 8);
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(Zintor_Trigger(h, window_, nullptr, 0, 0), 1);
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(WaitForFrameCode(window_, 0)) << frame;
  EXPECT_EQ(Zintor_Close(h), 1);
}

// Both ways out of trigger mode, with the capture pending and no trigger coming.
TEST_F(TriggerMode, StopAndCloseDoNotWaitForTheDriverTimeOut) {
  const int32_t h = OpenWith(320, 240);
  // Both rounds use one handle, so StopPreview has to come first: the second round starts trigger
  // mode again on the camera that Close then shuts.
  for (const bool close : {false, true}) {
    ASSERT_EQ(Zintor_Trigger(h, window_, nullptr, 0, 0), 1);
    ASSERT_TRUE(CaptureWaiting());
    const auto before = Clock::now();
    EXPECT_EQ(close ? Zintor_Close(h) : Zintor_StopPreview(h), 1);
    // The limit of 2000 ms lies well under the 6000 ms time-out that trigger mode sets, so a stop
    // that sat the time-out through would fail.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(2000)) << (close ? "Close" : "StopPreview");
    EXPECT_EQ(Camera(h).runMode.load(), 0);
    EXPECT_EQ(Sim(0).ReadsWaitingForTrigger(), 0);
  }
  EXPECT_EQ(Sim(0).OpenHandles(), 0);
}

// A driver that answers nothing would otherwise hold the stop up for its 6000 ms.
TEST_F(TriggerMode, StopDoesNotWaitForAStalledCapture) {
  const int32_t h = OpenWith(320, 240);
  // Set before trigger mode starts, so that the thread's first frame read is the one that stalls.
  Sim(0).StallNextFrames(1);
  ASSERT_EQ(Zintor_Trigger(h, window_, nullptr, 0, 0), 1);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameWaitMs);
  while (Sim(0).Counters().stalls == 0 && Clock::now() < deadline) platform::SleepMs(1);
  // The loop above also ends at its deadline, so this check tells a real stall from a wait that
  // ran out.
  ASSERT_EQ(Sim(0).Counters().stalls, 1u);
  const auto before = Clock::now();
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(2000));
  EXPECT_EQ(Camera(h).runMode.load(), 0);
}

TEST_F(TriggerMode, ReleaseInTriggerModeEndsIt) {
  const int32_t h = OpenWith(320, 240);
  ASSERT_EQ(Zintor_Trigger(h, window_, nullptr, 0, 0), 1);
  ASSERT_TRUE(CaptureWaiting());
  Release(h);
  EXPECT_EQ(Sim(0).ReadsWaitingForTrigger(), 0);
  EXPECT_EQ(Sim(0).OpenHandles(), 0);
  // Opening again and taking a snapshot shows that the release left the camera usable, with no
  // trigger setting holding up a normal capture.
  const int32_t next = Open();
  EXPECT_EQ(Zintor_SnapShot(next, nullptr, 0, 0), 1);
}

}  // namespace
