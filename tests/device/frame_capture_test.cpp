/*
 * Captures single frames from the simulated camera and checks the driver traffic, the handle's
 * lifetime and the copy to the caller. SetWindow programs the transfer size, CaptureFrame
 * prepares, requests and reads the frame, and CopyCapturedFrame hands it out. A successful capture
 * leaves frameHandle open for the next one, whereas a failed one closes it. Faults are queued in
 * the simulator before the capture they are meant to hit, and the pixel width has to be set before
 * the window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "device_test_support.h"

namespace {

using simcam::LogKind;
using simtest::WaitUntil;

class FrameCaptureTest : public devtest::DeviceTest {
 protected:
  // Frame reads on pipe 2 in the log.
  static std::vector<simcam::LogEntry> FrameReads() {
    std::vector<simcam::LogEntry> reads;
    for (const auto& e : Log()) {
      if (e.kind == LogKind::Control && e.pipe == driver::kPipeFrame) reads.push_back(e);
    }
    return reads;
  }
};

TEST_F(FrameCaptureTest, CaptureKeepsItsHandleOpenBetweenFrames) {
  ASSERT_EQ(device->SetWindow(0, 0, 640, 480, 0), kDeviceOk);
  camera().ClearLog();
  ASSERT_EQ(device->CaptureFrame(), kDeviceOk);
  // Kept to tell the capture's own traffic from the preparation's in the log, and to show that the
  // second capture reuses it.
  const platform::DeviceHandle handle = device->frameHandle;
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(device->CaptureFrame(), kDeviceOk);
  EXPECT_EQ(device->frameHandle, handle);
  // The preparation's handle is already closed again at this point, so the capture handle is the
  // one left.
  EXPECT_EQ(camera().OpenHandles(), 1);
  const auto log = Log();
  // The request goes out on the capture handle with the send code; the
  // preparation uses a handle of its own.
  std::vector<std::string> shape;
  // Reduces the log to a list of who did what. Opens, closes and other pipes are left out, so the
  // comparison covers the order of commands and frame reads.
  for (const auto& e : log) {
    if (e.kind != LogKind::Control) continue;
    const std::string side = e.handle == handle ? "capture " : "other ";
    if (e.pipe == driver::kPipeFrame) shape.push_back(side + "frame");
    if (e.pipe != driver::kPipeCommand) continue;
    shape.push_back(side + (e.command() == driver::CMD_REQUEST_FRAME ? "request" : "prepare"));
    EXPECT_EQ(e.code, driver::IOCTL_PIPE_IN_DIRECT);
  }
  // The second capture repeats all three steps: keeping the handle does not save the preparation.
  const std::vector<std::string> expected = {"other prepare", "capture request", "capture frame",
                                             "other prepare", "capture request", "capture frame"};
  EXPECT_EQ(shape, expected);
  const auto reads = FrameReads();
  ASSERT_EQ(reads.size(), 2u);
  // The frame comes from the camera, yet it is read with the control code that packets use for
  // sending.
  EXPECT_EQ(reads[0].code, driver::IOCTL_PIPE_IN_DIRECT);
  // 640 * 480 samples of one byte each.
  EXPECT_EQ(reads[0].length, 307200u);
  device->CloseFrameHandle();
  EXPECT_EQ(device->frameHandle, 0u);
  EXPECT_EQ(camera().OpenHandles(), 0);
}

TEST_F(FrameCaptureTest, FullSixteenBitFrameUsesTheLargeTransfer) {
  // Has to come before SetWindow, which works out the transfer size from the current sample width.
  device->SetPixelWidth(1);
  ASSERT_EQ(device->SetWindow(0, 0, 3856, 2764, 0), kDeviceOk);
  camera().ClearLog();
  ASSERT_EQ(device->CaptureFrame(), kDeviceOk);
  const auto reads = FrameReads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].code, driver::IOCTL_PIPE_IN_DIRECT_LARGE);
  // 3856 * 2764 is 10657984 samples, rounded up to a multiple of 1024 gives 10658816, and two
  // bytes each make 21317632.
  EXPECT_EQ(reads[0].length, 21317632u);
  EXPECT_EQ(reads[0].returned, 21317632u);
}

TEST_F(FrameCaptureTest, WidthChangedAfterTheWindowBreaksTheTransfer) {
  // 1/2 skip: 2665472 bytes in 8 bits go the normal way, 16 bits would need the large code.
  ASSERT_EQ(device->SetWindow(0, 0, 3856, 2764, 1), kDeviceOk);
  // The camera keeps the 8-bit size from SetWindow while the capture now expects two bytes a
  // sample, so the two disagree until the window is set again.
  device->SetPixelWidth(1);
  EXPECT_EQ(device->CaptureFrame(), kDeviceTransferFailed);
  ASSERT_EQ(device->SetWindow(0, 0, 3856, 2764, 1), kDeviceOk);
  EXPECT_EQ(device->CaptureFrame(), kDeviceOk);
}

TEST_F(FrameCaptureTest, FailedCapturesCloseTheHandleAndTheNextReopens) {
  ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);
  const struct {
    const char* name;
    void (*inject)();
  } faults[] = {
      {"failed transfer", [] { camera().FailNextTransfers(1); }},
      {"short transfer", [] { camera().ShortNextTransfers(1); }},
  };
  for (const auto& fault : faults) {
    // A good capture first, so that a handle is open when the fault strikes and its closing can be
    // observed.
    ASSERT_EQ(device->CaptureFrame(), kDeviceOk) << fault.name;
    fault.inject();
    EXPECT_EQ(device->CaptureFrame(), kDeviceTransferFailed) << fault.name;
    EXPECT_EQ(device->frameHandle, 0u) << fault.name;
    EXPECT_EQ(camera().OpenHandles(), 0) << fault.name;
    const uint32_t opens = camera().Counters().opens;
    EXPECT_EQ(device->CaptureFrame(), kDeviceOk) << fault.name;
    EXPECT_EQ(camera().Counters().opens, opens + 2) << fault.name;  // the capture handle and the preparation
  }
  camera().SetPresent(false);
  // The last round left the handle open. Closing it forces the next capture to open the device
  // again, which is the step that fails for an absent camera.
  device->CloseFrameHandle();
  EXPECT_EQ(device->CaptureFrame(), kDeviceOpenFailed);
  EXPECT_EQ(device->frameHandle, 0u);
}

TEST_F(FrameCaptureTest, StalledFrameFailsAtTheDriverTimeout) {
  ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);
  device->SetDriverTimeout(150);
  camera().StallNextFrames(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device->CaptureFrame(), kDeviceTransferFailed);
  // Only a lower bound is checked, since an upper one would depend on the load of the machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(device->CaptureFrame(), kDeviceOk);
}

TEST_F(FrameCaptureTest, TriggeredCaptureWaitsForItsTrigger) {
  ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);
  device->SetDriverTimeout(150);
  ASSERT_EQ(device->SetTriggerMode(1), 1);
  // Nobody fires a trigger, so this read runs into the 150 ms timeout.
  EXPECT_EQ(device->CaptureFrame(), kDeviceTransferFailed);
  // Gives the trigger thread ample time before the read would give up.
  device->SetDriverTimeout(10000);
  std::thread trigger([] {
    // Fires once the read is really waiting. If that never happens no trigger is sent, the capture
    // times out and the thread can still be joined.
    if (WaitUntil([] { return camera().ReadsWaitingForTrigger() == 1; })) camera().FireTrigger();
  });
  EXPECT_EQ(device->CaptureFrame(), kDeviceOk);
  trigger.join();
  EXPECT_EQ(camera().Counters().triggerTimeouts, 1u);
}

TEST_F(FrameCaptureTest, CopiesRefuseMissingOrSmallDestinations) {
  ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);
  ASSERT_EQ(device->CaptureFrame(), kDeviceOk);
  std::vector<uint8_t> image(64 * 48);
  EXPECT_EQ(device->CopyCapturedFrame(nullptr, image.size()), kDeviceNullDestination);
  EXPECT_EQ(device->CopyCapturedFrame(image.data(), image.size() - 1), kDeviceNullDestination);
  EXPECT_EQ(device->CopyCapturedFrame(image.data(), image.size()), kDeviceOk);
  // Rows padded to a stride need the room of the last row only.
  std::vector<uint8_t> padded(68 * 47 + 64);
  // A stride of 63 is shorter than the 64-byte row and is refused although the buffer is large
  // enough.
  EXPECT_EQ(device->CopyCapturedFrame(padded.data(), padded.size(), 63), kDeviceNullDestination);
  // 47 strides of 68 plus a last row of 64 make 3260 bytes; one byte less is refused.
  EXPECT_EQ(device->CopyCapturedFrame(padded.data(), padded.size() - 1, 68), kDeviceNullDestination);
  EXPECT_EQ(device->CopyCapturedFrame(padded.data(), padded.size(), 68), kDeviceOk);
  for (int row = 0; row < 48; ++row) {
    ASSERT_EQ(std::memcmp(padded.data() + row * 68, image.data() + row * 64, 64), 0) << row;
  }
}

}  // namespace
