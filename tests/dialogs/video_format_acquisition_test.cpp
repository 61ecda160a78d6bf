// The video format dialog over running acquisition: preview and capture are
// stopped while it is open and trigger mode is paused; all of them run again
// after it closes, with the new format after OK.
#include <chrono>
#include <string>

#include "camera/acquisition_fixture.h"
#include "dialog_fixture.h"
#include "dialogs/control_ids.h"
#include "image/dib_image.h"
#include "platform/tick.h"

namespace {

using namespace dialogs;
using Clock = std::chrono::steady_clock;

// How frames are being acquired when the dialog opens. Start and NextFrame branch on it, and so do
// the expectations.
enum class Mode { Preview, Capture, Trigger };
// OkSameFormat still confirms, so it covers a restart through OK with the format unchanged, apart
// from Cancel.
enum class Close { Cancel, OkSameFormat, OkNewFormat };

// `colorIndex` is the row of the colour list that selects `bits`; the two must be kept in step by
// hand.
struct Format {
  int32_t width, height, bits, colorIndex;
};
constexpr Format kStartFormat = {320, 240, 24, 2};
// Size and depth both change, so a stale output shows in either. A frame needs 400 x 300 x 1 =
// 120000 bytes and still fits the buffer sized for the starting format.
constexpr Format kNewFormat = {400, 300, 8, 0};

// `name` becomes the last part of the generated test name, so it must be unique and consist of
// characters GoogleTest accepts there.
struct Case {
  Mode mode;
  Close close;
  const char* name;
};

class VideoFormatOverAcquisition : public DialogEnvironment<AcquisitionFixture>,
                                   public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    DialogEnvironment<AcquisitionFixture>::SetUp();
    target_ = platform::CreateMessageWindow();
    // Three bytes per pixel at 24 bits: 320 x 240 x 3 = 230400.
    buffer_.resize(size_t(kStartFormat.width) * kStartFormat.height * 3);
  }
  void TearDown() override {
    // Previews are stopped before their target window is destroyed, so that no frame is posted to
    // a window that is gone.
    for (int32_t h : handles_) Zintor_StopPreview(h);
    platform::DestroyPlatformWindow(target_);
    DialogEnvironment<AcquisitionFixture>::TearDown();
  }

  int32_t BufferSize() const { return static_cast<int32_t>(buffer_.size()); }

  // Success means the mode was accepted and has delivered a frame, so the dialog opens over
  // acquisition that is known to run.
  bool Start(int32_t h, Mode mode) {
    switch (mode) {
      case Mode::Preview:
        return Zintor_CallBackPreview(h, target_, buffer_.data(), BufferSize(), 0) == 1 && WaitForFrameCode(target_, 0);
      case Mode::Capture:
        return Zintor_Capture(h) == 1 && Zintor_SnapShot(h, buffer_.data(), BufferSize(), 0) == 1;
      case Mode::Trigger:
        return Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0) == 1 &&
               Zintor_Trigger(h, target_, buffer_.data(), BufferSize(), 0) == 1 && TriggeredFrame();
    }
    return false;
  }

  // One frame of the running mode; the frame record or output image tells its format.
  bool NextFrame(int32_t h, Mode mode) {
    // Capture posts no notification that the test waits for; a snapshot fetches its frame. Trigger
    // mode needs a trigger fired per frame, and preview delivers by itself.
    if (mode == Mode::Capture) return Zintor_SnapShot(h, buffer_.data(), BufferSize(), 0) == 1;
    if (mode == Mode::Trigger) return TriggeredFrame();
    return WaitForFrameCode(target_, 0);
  }

  bool TriggeredFrame() {
    // Firing only once a read is waiting gives the trigger a capture to complete.
    if (!CaptureWaiting()) return false;
    Sim(0).FireTrigger();
    return WaitForFrameCode(target_, 0);
  }

  // The trigger thread's capture is waiting for a trigger, within the bound.
  static bool CaptureWaiting() {
    for (const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameWaitMs); Clock::now() < deadline;
         platform::SleepMs(1))
      if (Sim(0).ReadsWaitingForTrigger() != 0) return true;
    return false;
  }

  // Frame notifications posted within `ms`.
  int32_t FramesWithin(uint32_t ms) {
    int32_t frames = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // The deadline can pass between the loop test and this subtraction. Without the clamp, -1 ms
      // would convert to 4294967295 and the wait would be practically endless.
      const auto message = NextFrameMessage(target_, static_cast<uint32_t>(std::max<int64_t>(left, 0)));
      // Messages with another lParam are taken off the queue but not counted.
      if (message && message->lParam == 0) ++frames;
    }
    return frames;
  }

  static void EnterFormat(ZintorHostDialog* dialog, const Format& format) {
    ZintorHost_DialogSelect(dialog, kSizeList, 0);
    ZintorHost_DialogSelect(dialog, kColorList, format.colorIndex);
    for (int32_t id : {kHStartEdit, kVStartEdit}) ZintorHost_DialogSetText(dialog, id, "0");
    ZintorHost_DialogSetText(dialog, kHEffectiveEdit, std::to_string(format.width).c_str());
    ZintorHost_DialogSetText(dialog, kVEffectiveEdit, std::to_string(format.height).c_str());
  }

  platform::WindowHandle target_ = nullptr;
  std::vector<uint8_t> buffer_;
};

TEST_P(VideoFormatOverAcquisition, HeldWhileOpenAndRunningAfterwards) {
  const Case c = GetParam();
  const int32_t h = OpenWith(kStartFormat.width, kStartFormat.height, kStartFormat.bits);
  CZintor& camera = Camera(h);
  ASSERT_TRUE(Start(h, c.mode));
  // Kept for comparison after the dialog, when the same mode has to be running again.
  const int32_t runMode = camera.runMode.load();

  // The script records the state here and the checks follow once the dialog has closed. The -1
  // values cannot pass for a recorded result if the script does not run.
  int32_t modeWhileOpen = -1, flagWhileOpen = -1, framesWhileOpen = -1, waitingWhileOpen = 0;
  bool threadWhileOpen = false;
  DialogScript script([&](ZintorHostDialog* dialog) {
    modeWhileOpen = camera.runMode.load();
    flagWhileOpen = camera.runFlag.load();
    threadWhileOpen = camera.acquisitionThread.Exists();
    // Empties the queue of frames posted before the dialog opened; they would otherwise be counted
    // as arriving while it was open.
    while (NextFrameMessage(target_, 0)) {
    }
    if (c.mode == Mode::Trigger) {
      // The capture already waiting takes one trigger; the paused thread starts no other.
      Sim(0).FireTrigger();
      // Takes up to 100 ms to swallow the frame of that last capture, so it is not counted below.
      // The second trigger then has to find no read waiting and produce no frame.
      FramesWithin(100);
      waitingWhileOpen = Sim(0).ReadsWaitingForTrigger();
      Sim(0).FireTrigger();
    }
    framesWhileOpen = FramesWithin(150);
    if (c.close == Close::Cancel) {
      ZintorHost_DialogClick(dialog, kIdCancel);
      return;
    }
    // Both OK cases fill in every field, so the starting format is typed in as well and not just
    // left standing.
    EnterFormat(dialog, c.close == Close::OkNewFormat ? kNewFormat : kStartFormat);
    ZintorHost_DialogClick(dialog, kIdOk);
  });
  ASSERT_EQ(Zintor_SetCameraDlg(h, nullptr), 1);
  ASSERT_EQ(script.opened.size(), 1u);

  // Trigger mode keeps its run mode and thread and only changes the flag to paused. Preview and
  // capture go to idle and their thread ends, so they have to be started anew on closing.
  if (c.mode == Mode::Trigger) {
    EXPECT_EQ(modeWhileOpen, kRunTrigger);
    EXPECT_EQ(flagWhileOpen, kRunFlagPaused);
    EXPECT_TRUE(threadWhileOpen) << "paused, not ended";
    EXPECT_EQ(waitingWhileOpen, 0);
  } else {
    EXPECT_EQ(modeWhileOpen, kRunIdle);
    EXPECT_FALSE(threadWhileOpen);
  }
  EXPECT_EQ(framesWhileOpen, 0);

  EXPECT_EQ(camera.runMode.load(), runMode);
  if (c.mode != Mode::Capture) {
    EXPECT_EQ(camera.runFlag.load(), kRunFlagRun);
  }
  const Format expected = c.close == Close::OkNewFormat ? kNewFormat : kStartFormat;
  // Two frames are asserted, so acquisition must go on after the first, and the output image
  // examined next belongs to a frame taken after closing.
  for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(NextFrame(h, c.mode)) << frame;
  // The output image depends on the depth: after OkNewFormat it is the 8 bit one at 400 x 300, in
  // the other cases the 24 bit one at 320 x 240.
  const CDibImage* output = expected.bits == 8 ? camera.image8.get() : camera.image24.get();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(std::make_tuple(output->width, output->height, int32_t(output->bitCount)),
            std::make_tuple(expected.width, expected.height, expected.bits));
  // The frame record is compared for preview and trigger only; for capture the output image above
  // is the evidence.
  if (c.mode != Mode::Capture) {
    const ZintorFrameInfo info = FrameInfoOf(camera);
    EXPECT_EQ(std::make_tuple(info.width, info.height, info.bits),
              std::make_tuple(expected.width, expected.height, expected.bits));
  }
  EXPECT_TRUE(Errors(h).empty());
}

// Three modes times three ways of closing give nine cases. The function at the end names each test
// after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Modes, VideoFormatOverAcquisition,
    ::testing::Values(Case{Mode::Preview, Close::Cancel, "PreviewCancel"},
                      Case{Mode::Preview, Close::OkSameFormat, "PreviewOk"},
                      Case{Mode::Preview, Close::OkNewFormat, "PreviewOkNewFormat"},
                      Case{Mode::Capture, Close::Cancel, "CaptureCancel"},
                      Case{Mode::Capture, Close::OkSameFormat, "CaptureOk"},
                      Case{Mode::Capture, Close::OkNewFormat, "CaptureOkNewFormat"},
                      Case{Mode::Trigger, Close::Cancel, "TriggerCancel"},
                      Case{Mode::Trigger, Close::OkSameFormat, "TriggerOk"},
                      Case{Mode::Trigger, Close::OkNewFormat, "TriggerOkNewFormat"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
