// Preview: window rule, start and stop, callback delivery, frame records,
// recovery after a transfer error, and release while frames flow.
#include <chrono>
#include <cstring>

#include "acquisition_fixture.h"
#include "platform/thread.h"
#include "platform/tick.h"

namespace {

using Preview = AcquisitionFixture;
using Clock = std::chrono::steady_clock;


// Takes one camera through three previews, each closed before the next: a window by default, a
// child of window_, and no window at all.
TEST_F(Preview, WindowFollowsTheParentAndRectangleRule) {
  const int32_t h = OpenWith(320, 240);
  CZintor& camera = Camera(h);
  ASSERT_EQ(Zintor_Preview(h), 1) << "a window is made by default";
  ASSERT_NE(camera.previewWindow.Handle(), nullptr);
  // Copied while the window exists, because ClassName is empty after the close and the name is
  // still needed to ask whether the class is registered.
  const std::string className = camera.previewWindow.ClassName();
  EXPECT_EQ(className.rfind("VideoRenderer_", 0), 0u) << className;
  // The two eight-digit fields vary, so only the prefix and the length are fixed: 14 + 8 + 1 + 8 =
  // 31 characters.
  EXPECT_EQ(className.size(), std::strlen("VideoRenderer_01234567_01234567"));
  platform::WindowParams params;
  ASSERT_TRUE(platform::GetWindowParams(camera.previewWindow.Handle(), &params));
  EXPECT_EQ(params.title, "Active Window");
  // The frame is the client area; the window around it is larger.
  platform::WindowRect client;
  ASSERT_TRUE(platform::GetClientRect(camera.previewWindow.Handle(), &client));
  EXPECT_EQ(client.width, 320);
  EXPECT_EQ(client.height, 240);
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_EQ(camera.previewWindow.Handle(), nullptr);
  EXPECT_FALSE(platform::IsWindowClassRegistered(className));
  EXPECT_EQ(camera.previewWindow.ClassName(), "");

  ASSERT_EQ(Zintor_SetPreviewWindow(h, window_, 10, 20, 300, 200), 1);
  ASSERT_EQ(Zintor_Preview(h), 1);
  ASSERT_TRUE(platform::GetWindowParams(camera.previewWindow.Handle(), &params));
  EXPECT_EQ(params.title, "ActiveMovie Window");
  EXPECT_EQ(params.parent, window_);
  EXPECT_EQ(params.rect.x, 10);
  EXPECT_EQ(params.rect.height, 200);
  EXPECT_EQ(Zintor_Close(h), 1);

  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(Zintor_Preview(h), 1);
  EXPECT_EQ(camera.previewWindow.Handle(), nullptr) << "null parent and empty rectangle: no window";
  EXPECT_EQ(camera.previewWindow.ClassName(), "");
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(Preview, StartTwiceStartsOnceAndClaimsTheCamera) {
  const int32_t h = OpenWith(320, 240);
  CZintor& camera = Camera(h);
  ASSERT_EQ(Zintor_StartPreview(h), 1);
  // A second start is a success that changes nothing, not an error: the error list is still empty
  // at the end.
  EXPECT_EQ(Zintor_StartPreview(h), 1);
  EXPECT_EQ(camera.runMode.load(), 1);
  EXPECT_EQ(camera.OwnerOf(0), reinterpret_cast<uint64_t>(window_));
  EXPECT_TRUE(camera.acquisitionThread.Exists());
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_EQ(camera.OwnerOf(0), 0u);
  // The thread is already gone when the stop returns, so no waiting is needed here.
  EXPECT_FALSE(camera.acquisitionThread.Exists());
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(Preview, CallbackPreviewPostsFramesWithTheBufferFilled) {
  const int32_t h = OpenWith(320, 240);
  CZintor& camera = Camera(h);
  platform::WindowHandle target = platform::CreateMessageWindow();
  // A 24-bit row takes 320 * 3 = 960 bytes, a multiple of four and so without padding, which makes
  // 230400 bytes for the frame.
  std::vector<uint8_t> buffer(320 * 3 * 240);
  ASSERT_EQ(Zintor_CallBackPreview(h, target, buffer.data(), static_cast<int32_t>(buffer.size()), 0), 1);
  std::vector<uint64_t> wParams;
  for (int frame = 0; frame < 3; ++frame) {
    const auto message = NextFrameMessage(target);
    ASSERT_TRUE(message.has_value()) << frame;
    // lParam carries the result: 0 for a delivered frame, otherwise an error code.
    EXPECT_EQ(message->lParam, 0);
    wParams.push_back(message->wParam);
  }
  ExpectOwnRecordPerFrame(camera, wParams);
  const ZintorFrameInfo info = FrameInfoOf(camera);
  // The preview writes the record's size as well; its rate depends on the machine.
  EXPECT_EQ(Fields(info), Fields({32, 320, 240, 24, info.rate, 0, buffer.data()}));
  // Stop before comparing: a running thread could replace the image or the buffer halfway through.
  ASSERT_EQ(Zintor_StopPreview(h), 1);
  // The last frame was copied out whole before the thread ended.
  EXPECT_EQ(buffer, BottomUp(*camera.image24));
  // Both ready flags outlive the stop, so the last frame remains marked as available; Close is
  // what clears frameReady.
  EXPECT_EQ(camera.frameReady.load(), 1);
  EXPECT_EQ(camera.recordFrameReady.load(), 1);
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_EQ(camera.frameReady.load(), 0);
  platform::DestroyPlatformWindow(target);
}

TEST_F(Preview, ShortCallbackBufferIsReportedAndPreviewGoesOn) {
  const int32_t h = OpenWith(320, 240, 8);
  platform::WindowHandle target = platform::CreateMessageWindow();
  // One byte less than the 320 * 240 = 76800 that an 8-bit frame needs, so the exact limit is
  // tested.
  std::vector<uint8_t> buffer(320 * 240 - 1);
  ASSERT_EQ(Zintor_CallBackPreview(h, target, buffer.data(), static_cast<int32_t>(buffer.size()), 1), 1);
  for (int frame = 0; frame < 2; ++frame) {
    const auto message = NextFrameMessage(target);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->lParam, ZINTOR_ERR_MEMORY) << "no frame notification without the copy";
  }
  ASSERT_EQ(Zintor_StopPreview(h), 1);
  const std::vector<int32_t> errors = Errors(h);
  // At least two, not exactly two: the thread may fail on further frames before the stop takes
  // effect.
  ASSERT_GE(errors.size(), 2u);
  for (int32_t code : errors) EXPECT_EQ(code, ZINTOR_ERR_MEMORY);
  platform::DestroyPlatformWindow(target);
}

TEST_F(Preview, PausedThreadTakesNoFrames) {
  const int32_t h = OpenWith(160, 120, 8);
  CZintor& camera = Camera(h);
  ASSERT_EQ(Zintor_CallBackPreview(h, window_, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitForFrameCode(window_, 0));
  // 2 pauses the thread and 1 lets it go on. The thread is not ended, so no new start is needed
  // afterwards.
  camera.runFlag = 2;  // as the camera dialog pauses it
  // A frame already in hand may still arrive; then the notifications stop.
  bool quiet = false;
  // Quiet means 200 ms without a message. Each message that does arrive is taken off the queue and
  // the wait begins again, and the deadline ends the loop if frames never stop.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!quiet && Clock::now() < deadline) quiet = !NextFrameMessage(window_, 200).has_value();
  EXPECT_TRUE(quiet);
  camera.runFlag = 1;
  EXPECT_TRUE(WaitForFrameCode(window_, 0));
  EXPECT_EQ(Zintor_StopPreview(h), 1);
}

// No frame size is set here, so the expected numbers come from the default format after
// sub-sampling.
TEST_F(Preview, SubSampledPreviewReportsTheDividedFrame) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetSubSample(h, 2), 1);
  ASSERT_EQ(Zintor_SetColorMode(h, 8), 1);
  ASSERT_EQ(Zintor_CallBackPreview(h, window_, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitForFrameCode(window_, 0));
  ASSERT_EQ(Zintor_StopPreview(h), 1);
  const ZintorFrameInfo info = FrameInfoOf(Camera(h));
  EXPECT_EQ(info.width, 964);
  EXPECT_EQ(info.height, 691);
  EXPECT_EQ(info.bits, 8);
}

TEST_F(Preview, StartAfterATransferErrorRestartsTheThread) {
  const int32_t h = OpenWith(320, 240);
  ASSERT_EQ(Zintor_CallBackPreview(h, window_, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitForFrameCode(window_, 0));
  // Injected only after a good frame has arrived, so the error hits a preview that is already
  // running.
  Sim(0).FailNextTransfers(1);
  ASSERT_TRUE(WaitForFrameCode(window_, ZINTOR_ERR_TRANSFER));
  // The thread has ended; runMode still says preview.
  CZintor& camera = Camera(h);
  // The error message can arrive before the thread has finished, so its end is polled for
  // separately.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!camera.acquisitionThread.Ended() && Clock::now() < deadline) platform::SleepMs(1);
  ASSERT_TRUE(camera.acquisitionThread.Ended());
  EXPECT_EQ(camera.runMode.load(), 1);
  // Reading the errors also empties the list, which is why it can be expected empty after the
  // restart.
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_TRANSFER});

  // With runMode still 1, a start that looked at the mode alone would take the preview for running
  // and do nothing, as in the double start above. The ended thread has to be noticed as well.
  ASSERT_EQ(Zintor_StartPreview(h), 1);
  EXPECT_TRUE(WaitForFrameCode(window_, 0)) << "frames flow again";
  EXPECT_FALSE(camera.acquisitionThread.Ended());
  EXPECT_EQ(camera.OwnerOf(0), reinterpret_cast<uint64_t>(window_));
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(Preview, FailedStartsReportTheirCodes) {
  const int32_t h = OpenWith(320, 240);
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  // The stream's thread starts first: its failure is the stream's code 6.
  platform::FailNextThreadStartsForTesting(1);
  EXPECT_EQ(Zintor_StartPreview(h), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_REGISTER});
  EXPECT_EQ(Camera(h).runMode.load(), 0);
  // The failed start must not leave a half-started stream, or the attempts that follow would not
  // begin from a stopped camera.
  EXPECT_FALSE(Camera(h).device->StreamActive());

  platform::FailNextThreadStartsForTesting(1);
  // Preview goes through StartPreview, so one failure leaves two codes, one from each level.
  EXPECT_EQ(Zintor_Preview(h), 0);
  // Most recent first: 8 from Preview after StartPreview's 6.
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_ACQUISITION, ZINTOR_ERR_REGISTER}));

  // The same injected failure appears under a different code in trigger mode, and as a single
  // entry.
  platform::FailNextThreadStartsForTesting(1);
  EXPECT_EQ(Zintor_Trigger(h, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_THREAD});
  EXPECT_EQ(Camera(h).runMode.load(), 0);

  EXPECT_EQ(Zintor_StartPreview(h), 1) << "nothing was left behind";
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(Preview, ReleaseWhilePreviewingFreesTheCamera) {
  const int32_t first = OpenWith(320, 240);
  platform::WindowHandle target = platform::CreateMessageWindow();
  std::vector<uint8_t> buffer(320 * 3 * 240);
  // The thread copies frames into this buffer and posts to target, so both must outlast the
  // release below.
  ASSERT_TRUE(PreviewInto(first, target, buffer, 1));
  // Released with neither a stop nor a close first: the release has to end the thread and close
  // the device by itself.
  Release(first);
  EXPECT_EQ(Sim(0).OpenHandles(), 0);
  const int32_t second = Open();
  EXPECT_EQ(Zintor_StartPreview(second), 1) << "the released instance gave the camera back";
  EXPECT_EQ(Zintor_StopPreview(second), 1);
  platform::DestroyPlatformWindow(target);
}

}  // namespace
