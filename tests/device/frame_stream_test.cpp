/*
 * Tests the background stream, in which a writer thread fills a ring of four buffers while the
 * reader calls WaitFrame and then FetchFrame. Both sides meet in the atomics of device->stream:
 * the write and read indices, the events and the stopped, failed and result values. The fixture
 * puts the camera in trigger mode, so DeliverFrame can move the writer one frame at a time and the
 * indices can be checked exactly. The last three tests run freely to cover throughput, stopping
 * under load and destruction. A read that waits for a trigger has to be released before the stream
 * is stopped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "device_test_support.h"
#include "platform/thread.h"

namespace {

using simtest::WaitUntil;

// Frames of the stream arrive one per trigger, so each test decides exactly
// how far the writer gets.
class FrameStreamTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(device->SetWindow(0, 0, 64, 48, 0), kDeviceOk);  // 3072 samples a frame
    // Long enough that a read waiting for its trigger does not time out while a test is still
    // checking indices.
    device->SetDriverTimeout(30000);
    ASSERT_EQ(device->SetTriggerMode(1), 1);
    frame.assign(device->EffectiveFrameBytes(), 0);
  }
  void TearDown() override {
    // Leaving trigger mode releases a request that waits for its trigger.
    camera().SetFpgaRegister(driver::kFpgaTrigger, 0);
    // Comes after the trigger release above, since the writer may be inside a waiting read. The
    // device is null if the test has destroyed it.
    if (device != nullptr) device->StopStream();
    DeviceTest::TearDown();
  }
  // Lets one frame through and waits until the writer has advanced past it
  // and asks for the next one.
  void DeliverFrame() {
    // Short transfers are counted as well, so the helper also works for frames that a test has cut
    // short.
    const uint32_t before = camera().Counters().framesDelivered + camera().Counters().shortTransfers;
    // The trigger has to meet a waiting read, so it is not fired until there is one.
    ASSERT_TRUE(WaitUntil([] { return camera().ReadsWaitingForTrigger() == 1; }));
    camera().FireTrigger();
    // The counter alone would be too early, as the writer may not have updated its index yet. Its
    // next waiting read shows that it has; a stream that ended on this frame asks for no more,
    // hence the check of stopped.
    ASSERT_TRUE(WaitUntil([&] {
      const auto counters = camera().Counters();
      return counters.framesDelivered + counters.shortTransfers == before + 1 &&
             (camera().ReadsWaitingForTrigger() == 1 || device->stream.stopped.load() == 1);
    }));
  }
  std::vector<uint8_t> frame;
};

TEST_F(FrameStreamTest, StartingTwiceIsRefusedAndStoppingIdleReturnsAtOnce) {
  EXPECT_EQ(device->StopStream(), kDeviceOk);
  EXPECT_EQ(device->WaitFrame(), kWaitStopped);
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  EXPECT_EQ(device->stream.frameBytes.load(), 3072);
  EXPECT_EQ(device->stream.ringCount, 4);
  // Remembered to show that the refused second start leaves the running thread in place.
  const auto* thread = device->stream.thread.get();
  camera().ClearLog();
  EXPECT_EQ(device->StartStream(), kDeviceStreamRunning);
  EXPECT_EQ(device->stream.thread.get(), thread);
  EXPECT_TRUE(devtest::Traffic(Log()).empty());
  // No trigger has fired yet, so the stream runs without a frame to offer.
  EXPECT_EQ(device->WaitFrame(), kWaitNoNewFrame);
  // Lets the pending read finish so that the stop does not have to wait for the driver timeout.
  camera().SetFpgaRegister(driver::kFpgaTrigger, 0);
  EXPECT_EQ(device->StopStream(), kDeviceOk);
  EXPECT_EQ(device->stream.stopped.load(), 1);
  EXPECT_EQ(device->stream.endEvent.load(), nullptr);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0);
  EXPECT_EQ(camera().OpenHandles(), 0);
}

TEST_F(FrameStreamTest, ReaderTakesTheNewestFrame) {
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  DeliverFrame();
  DeliverFrame();
  // The write index names the buffer being filled, so 2 means that buffers 0 and 1 hold frames.
  EXPECT_EQ(device->stream.writeIndex.load(), 2);
  EXPECT_EQ(device->stream.readIndex.load(), 0);
  // Mark buffer 1 to see which one is copied; the writer now fills buffer 2.
  device->ringBuffers[1].pixels[0] = 0xAB;
  EXPECT_EQ(device->WaitFrame(), kWaitFrameReady);
  // The wait moves the reader to the buffer just behind the writer, 2 - 1 = 1, and counts the
  // passed-over frame in buffer 0 as dropped.
  EXPECT_EQ(device->stream.readIndex.load(), 1);
  EXPECT_EQ(device->stream.framesDropped.load(), 1u);
  EXPECT_EQ(device->FetchFrame(frame.data(), frame.size()), kDeviceOk);
  EXPECT_EQ(frame[0], 0xAB);
  // Fetching advances the reader to 2, level with the writer, so the following wait finds nothing
  // new.
  EXPECT_EQ(device->stream.readIndex.load(), 2);
  EXPECT_EQ(device->WaitFrame(), kWaitNoNewFrame);
  EXPECT_EQ(device->FetchFrame(nullptr, 0), kDeviceNullDestination);
}

TEST_F(FrameStreamTest, WriterSkipsTheReadersBuffer) {
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  DeliverFrame();
  DeliverFrame();  // frames in buffers 0 and 1
  ASSERT_EQ(device->WaitFrame(), kWaitFrameReady);
  ASSERT_EQ(device->FetchFrame(frame.data(), frame.size()), kDeviceOk);  // read 1, next 2
  DeliverFrame();                                                        // frame in 2
  ASSERT_EQ(device->WaitFrame(), kWaitFrameReady);
  ASSERT_EQ(device->FetchFrame(frame.data(), frame.size()), kDeviceOk);  // read 2, next 3
  // The writer is already filling buffer 3 at this moment, so the next frame still lands there. A
  // skip is counted when the writer would move onto the reader's buffer, which first happens a
  // full round later.
  EXPECT_EQ(device->stream.readIndex.load(), 3);
  DeliverFrame();  // frame in 3
  DeliverFrame();  // frame in 0
  DeliverFrame();  // frame in 1
  EXPECT_EQ(device->stream.writeIndex.load(), 2);
  EXPECT_EQ(device->stream.writerSkips.load(), 0u);
  DeliverFrame();  // frame in 2: the next is 3, the reader's, so the writer goes on with 0
  EXPECT_EQ(device->stream.writeIndex.load(), 0);
  EXPECT_EQ(device->stream.writerSkips.load(), 1u);
}

TEST_F(FrameStreamTest, OneShortTransferIsForgivenTheSecondEndsTheStream) {
  // Set before the start, so it hits the first frame of the stream.
  camera().ShortNextTransfers(1);
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  DeliverFrame();  // short: received again into the same buffer, without an event
  // The index stays at 0 because the short frame's buffer is used again.
  EXPECT_EQ(device->stream.writeIndex.load(), 0);
  EXPECT_FALSE(device->stream.frameEvent.load()->IsSet());
  DeliverFrame();
  EXPECT_EQ(device->stream.writeIndex.load(), 1);
  EXPECT_EQ(device->stream.shortTransfers.load(), 1u);
  EXPECT_EQ(device->WaitFrame(), kWaitFrameReady);
  // A good frame lies between the two short ones, so the allowance is one per stream and a success
  // does not renew it.
  camera().ShortNextTransfers(1);
  DeliverFrame();
  ASSERT_TRUE(WaitUntil([&] { return device->stream.stopped.load() == 1; }));
  EXPECT_EQ(device->stream.failed.load(), 1);
  EXPECT_EQ(device->stream.result.load(), kDeviceTransferFailed);
  EXPECT_EQ(device->WaitFrame(), kWaitFailed);
  // The stop hands back the stream's result and clears the failed flag, so the error is reported
  // once.
  EXPECT_EQ(device->StopStream(), kDeviceTransferFailed);
  EXPECT_EQ(device->stream.failed.load(), 0);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0);
}

TEST_F(FrameStreamTest, FailedTransferWakesTheReaderAndAnotherStreamStartsClean) {
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  DeliverFrame();
  // One read is already waiting, so the trigger below still completes the frame in buffer 1 and
  // takes the write index to 2.
  camera().FailNextTransfers(1);
  ASSERT_TRUE(WaitUntil([] { return camera().ReadsWaitingForTrigger() == 1; }));
  camera().FireTrigger();  // the failure strikes the request after this frame
  ASSERT_TRUE(WaitUntil([&] { return device->stream.stopped.load() == 1; }));
  EXPECT_TRUE(device->stream.frameEvent.load()->IsSet() || device->stream.writeIndex.load() == 2);
  // The failure takes precedence over the two frames that were completed but not read.
  EXPECT_EQ(device->WaitFrame(), kWaitFailed);
  // Starting again without a stop releases the ended stream first.
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  // The new start has replaced the error of the ended stream.
  EXPECT_EQ(device->stream.result.load(), kDeviceOk);
  DeliverFrame();
  EXPECT_EQ(device->WaitFrame(), kWaitFrameReady);
  EXPECT_EQ(device->FetchFrame(frame.data(), frame.size()), kDeviceOk);
  camera().SetFpgaRegister(driver::kFpgaTrigger, 0);
  EXPECT_EQ(device->StopStream(), kDeviceOk);
}

TEST_F(FrameStreamTest, UnreachableCameraEndsTheStreamWithoutAFrame) {
  camera().SetPresent(false);
  // Starting succeeds even without a camera: the failed open shows up later in the stream's state
  // and is returned by StopStream.
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  ASSERT_TRUE(WaitUntil([&] { return device->stream.stopped.load() == 1; }));
  EXPECT_EQ(device->stream.failed.load(), 1);
  EXPECT_FALSE(device->stream.frameEvent.load()->IsSet());
  EXPECT_EQ(device->WaitFrame(), kWaitFailed);
  EXPECT_EQ(device->StopStream(), kDeviceOpenFailed);
}

TEST_F(FrameStreamTest, ThreadThatCannotStartLeavesTheStreamIdle) {
  platform::FailNextThreadStartsForTesting(1);
  EXPECT_EQ(device->StartStream(), kDeviceStreamNotStarted);
  // A failed start has to undo its preparation: both events are gone and the stream counts as
  // stopped, not failed.
  EXPECT_EQ(device->stream.stopped.load(), 1);
  EXPECT_EQ(device->stream.endEvent.load(), nullptr);
  EXPECT_EQ(device->stream.frameEvent.load(), nullptr);
  EXPECT_EQ(device->WaitFrame(), kWaitStopped);
  EXPECT_EQ(device->StopStream(), kDeviceOk);
  // One thread start was made to fail, so this one goes through and proves that nothing was left
  // behind.
  EXPECT_EQ(device->StartStream(), kDeviceOk);
}

TEST_F(FrameStreamTest, FreeRunningStreamDeliversTheProgrammedFrames) {
  camera().SetScene(simtest::ColumnScene());
  device->SetTriggerMode(0);
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  int fetched = 0;
  // A stream that stalls ends the loop here and fails the count check instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fetched < 200 && std::chrono::steady_clock::now() < deadline) {
    const int32_t wait = device->WaitFrame();
    ASSERT_NE(wait, kWaitFailed);
    if (wait != kWaitFrameReady) continue;
    ASSERT_EQ(device->FetchFrame(frame.data(), frame.size()), kDeviceOk);
    // 8-bit samples of the column scene: column >> 4, one line of 64 columns per row.
    ASSERT_EQ(frame[63], 63 >> 4);
    // Row 47 and column 40 give 40 >> 4 = 2. Looking at the first and last rows catches a frame
    // that is shifted or incomplete.
    ASSERT_EQ(frame[47 * 64 + 40], 40 >> 4);
    ++fetched;
  }
  EXPECT_EQ(fetched, 200);
  EXPECT_EQ(device->StopStream(), kDeviceOk);
  // The reader may pass over frames, so the writer can have completed more than were fetched.
  EXPECT_GE(device->stream.framesCompleted.load(), 200u);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0);
}

TEST_F(FrameStreamTest, StopWhileTheReaderIsBusy) {
  // The camera object stops the stream before its preview thread has ended.
  device->SetTriggerMode(0);
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  std::atomic<int32_t> last{-1};
  std::atomic<int> fetched{0};
  // Waits and fetches while the main thread stops the stream, so both calls must cope with a stop
  // at any point between them. The deadline bounds the join below.
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<uint8_t> image(device->EffectiveFrameBytes());
    while (std::chrono::steady_clock::now() < deadline) {
      const int32_t wait = device->WaitFrame();
      if (wait == kWaitFrameReady) {
        device->FetchFrame(image.data(), image.size());
        ++fetched;
      }
      // Stopped ends the loop once frames have been fetched, which shows that the reader saw the
      // stop after real work.
      if (wait == kWaitStopped && fetched > 0) {
        last = wait;
        return;
      }
    }
  });
  // More than 20 frames make sure the reader is in full swing when the stop arrives.
  ASSERT_TRUE(WaitUntil([&] { return fetched.load() > 20; }));
  EXPECT_EQ(device->StopStream(), kDeviceOk);
  reader.join();
  EXPECT_EQ(last.load(), kWaitStopped);
}

TEST_F(FrameStreamTest, DestroyingTheDeviceStopsARunningStream) {
  device->SetTriggerMode(0);
  ASSERT_EQ(device->StartStream(), kDeviceOk);
  ASSERT_TRUE(WaitUntil([&] { return device->stream.framesCompleted.load() > 3; }));
  // The writer thread is still capturing here, so the destructor has to end it and release its
  // handle; zero open handles confirm this.
  device.reset();
  EXPECT_EQ(camera().OpenHandles(), 0);
}

}  // namespace
