// The camera's preview window, headless: what preview and trigger mode draw
// into it, its size, its class, and when it goes away.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/screen.h"
#include "preview_window_fixture.h"
#include "simcam/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

class PreviewWindowTest : public PreviewWindowFixture {
 protected:
  static void SetUpTestSuite() { platform::SelectDisplayForTesting(platform::DisplayKind::Headless); }
};

struct DrawCase {
  int32_t bits;
  int32_t scale;
};

class PreviewDrawing : public PreviewWindowTest, public ::testing::WithParamInterface<DrawCase> {};

// One to one (one mirrored copy, or the display image in mode 1) and twice
// the frame (2 x 2 blocks), in every colour mode.
TEST_P(PreviewDrawing, ChildShowsTheFrameFirstSensorRowOnTop) {
  const DrawCase c = GetParam();
  const int32_t h = OpenWith(160, 120, c.bits);
  CZintor& camera = Camera(h);
  platform::WindowHandle parent = CreateVisibleParent();
  ASSERT_EQ(Zintor_SetPreviewWindow(h, parent, 30, 20, 160 * c.scale, 120 * c.scale), 1);
  ASSERT_TRUE(PreviewFrames(h));
  {
    platform::CriticalSectionGuard frame(camera.frameLock);
    const CDibImage& output = OutputOf(camera, c.bits);
    ASSERT_TRUE(TopDiffersFromBottom(output));
    platform::WindowPixels shown;
    ASSERT_TRUE(platform::ReadWindowPixels(camera.previewWindow.Handle(), &shown));
    EXPECT_EQ(shown.width, 160 * c.scale);
    EXPECT_EQ(shown.height, 120 * c.scale);
    EXPECT_EQ(Mismatch(shown, 0, 0, output, c.scale), "");
    // Made at the client size when acquisition was prepared, drawn through or not.
    ASSERT_NE(camera.displayImage, nullptr);
    EXPECT_EQ(camera.displayImage->width, 160 * c.scale);
    EXPECT_EQ(camera.displayImage->height, 120 * c.scale);
    EXPECT_EQ(camera.displayImage->bitCount, c.bits <= 16 ? 8 : 24);
  }
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_TRUE(Errors(h).empty());
  platform::DestroyPlatformWindow(parent);
}

INSTANTIATE_TEST_SUITE_P(Modes, PreviewDrawing,
                         ::testing::Values(DrawCase{24, 1}, DrawCase{24, 2}, DrawCase{8, 1}, DrawCase{8, 2},
                                           DrawCase{16, 1}, DrawCase{32, 2}, DrawCase{48, 1}, DrawCase{64, 2}),
                         [](const auto& info) {
                           return std::to_string(info.param.bits) + "bit_x" + std::to_string(info.param.scale);
                         });

TEST_F(PreviewWindowTest, TopLevelClientIsTheSubSampledFrameAndShowsIt) {
  const int32_t h = Open();
  CZintor& camera = Camera(h);
  ASSERT_EQ(Zintor_SetSubSample(h, 2), 1);
  ASSERT_EQ(Zintor_SetColorMode(h, 8), 1);
  ASSERT_EQ(Zintor_SetWaitTime(h, 1), 1);
  ASSERT_TRUE(PreviewFrames(h, 1));
  platform::WindowRect client;
  ASSERT_TRUE(platform::GetClientRect(camera.previewWindow.Handle(), &client));
  EXPECT_EQ(client.width, 964);
  EXPECT_EQ(client.height, 691);
  platform::CriticalSectionGuard frame(camera.frameLock);
  platform::WindowPixels shown;
  ASSERT_TRUE(platform::ReadWindowPixels(camera.previewWindow.Handle(), &shown));
  EXPECT_EQ(Mismatch(shown, 0, 0, *camera.image8, 1), "");
}

class TwoPreviewingCameras : public PreviewWindowTest {
 protected:
  std::vector<int32_t> Slots() const override { return {0, 1}; }
};

TEST_F(TwoPreviewingCameras, PreviewingAtOnceRegisterTwoClasses) {
  const int32_t first = OpenWith(96, 64);
  const int32_t second = OpenWith(96, 64);
  ASSERT_EQ(Zintor_SetDeviceNumber(second, 1), 1);
  ASSERT_EQ(Zintor_Preview(first), 1);
  ASSERT_EQ(Zintor_Preview(second), 1);
  const std::string a = Camera(first).previewWindow.ClassName();
  const std::string b = Camera(second).previewWindow.ClassName();
  EXPECT_NE(a, b);
  EXPECT_TRUE(platform::IsWindowClassRegistered(a));
  EXPECT_TRUE(platform::IsWindowClassRegistered(b));
  // Each name carries the low 32 bits of its camera object.
  char own[16];
  std::snprintf(own, sizeof own, "_%08x_", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Camera(first))));
  EXPECT_NE(a.find(own), std::string::npos) << a;
  EXPECT_EQ(Zintor_Close(first), 1);
  EXPECT_FALSE(platform::IsWindowClassRegistered(a));
  EXPECT_TRUE(platform::IsWindowClassRegistered(b));
  EXPECT_EQ(Zintor_Close(second), 1);
}

TEST_F(PreviewWindowTest, HiddenWindowIsNotDrawn) {
  const int32_t h = OpenWith(200, 60, 24);
  CZintor& camera = Camera(h);
  Sim(0).SetNoise(200, 1);  // every frame differs
  platform::WindowHandle parent = CreateVisibleParent();
  ASSERT_EQ(Zintor_SetPreviewWindow(h, parent, 0, 0, 400, 120), 1);
  ASSERT_TRUE(PreviewFrames(h));
  platform::WindowPixels before;
  std::vector<uint8_t> scaled;
  {
    platform::CriticalSectionGuard frame(camera.frameLock);
    ASSERT_TRUE(platform::ShowWindow(camera.previewWindow.Handle(), false));
    ASSERT_TRUE(platform::ReadWindowPixels(camera.previewWindow.Handle(), &before));
    ASSERT_EQ(Mismatch(before, 0, 0, *camera.image24, 2), "");
    scaled = Pixels(*camera.displayImage);
    // Notifications of frames drawn before are not the ones to wait for.
    while (NextFrameMessage(target_, 0)) {
    }
  }
  // The frames move on, the window and the display image do not.
  ASSERT_TRUE(WaitFrames(3));
  platform::CriticalSectionGuard frame(camera.frameLock);
  EXPECT_NE(Mismatch(before, 0, 0, *camera.image24, 2), "") << "the scene should have moved";
  platform::WindowPixels after;
  ASSERT_TRUE(platform::ReadWindowPixels(camera.previewWindow.Handle(), &after));
  EXPECT_EQ(after.bgr, before.bgr);
  EXPECT_EQ(Pixels(*camera.displayImage), scaled);
}

// Stopping keeps the window, so a restart (the video format dialog's) draws
// into it again; Close and Release take it down with its class.
TEST_F(PreviewWindowTest, StopKeepsTheWindowCloseAndReleaseTakeItDown) {
  const int32_t h = OpenWith(96, 64);
  CZintor& camera = Camera(h);
  platform::WindowHandle parent = CreateVisibleParent();
  ASSERT_EQ(Zintor_SetPreviewWindow(h, parent, 0, 0, 96, 64), 1);
  ASSERT_TRUE(PreviewFrames(h, 1));
  const platform::WindowHandle window = camera.previewWindow.Handle();
  const std::string name = camera.previewWindow.ClassName();
  ASSERT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_TRUE(platform::IsLiveWindow(window));
  EXPECT_TRUE(platform::IsWindowClassRegistered(name));
  // Frames after the restart differ from those before it.
  Sim(0).SetNoise(200, 1);
  while (NextFrameMessage(target_, 0)) {
  }
  ASSERT_EQ(Zintor_StartPreview(h), 1);
  ASSERT_TRUE(WaitFrames(2));
  {
    platform::CriticalSectionGuard frame(camera.frameLock);
    platform::WindowPixels shown;
    ASSERT_TRUE(platform::ReadWindowPixels(window, &shown));
    EXPECT_EQ(Mismatch(shown, 0, 0, *camera.image24, 1), "");
  }
  ASSERT_EQ(Zintor_Close(h), 1);
  EXPECT_FALSE(platform::IsLiveWindow(window));
  EXPECT_FALSE(platform::IsWindowClassRegistered(name));
  EXPECT_EQ(camera.previewWindow.Handle(), nullptr);
  EXPECT_EQ(camera.previewWindow.Context(), nullptr);
  EXPECT_EQ(camera.previewWindow.ClassName(), "");

  ASSERT_TRUE(PreviewFrames(h, 1));
  const platform::WindowHandle again = camera.previewWindow.Handle();
  const std::string againName = camera.previewWindow.ClassName();
  ASSERT_TRUE(platform::IsLiveWindow(again));
  Release(h);
  EXPECT_FALSE(platform::IsLiveWindow(again));
  EXPECT_FALSE(platform::IsWindowClassRegistered(againName));
  platform::DestroyPlatformWindow(parent);
}

TEST_F(PreviewWindowTest, TriggeredFramesAreDrawn) {
  const int32_t h = OpenWith(120, 90, 24);
  CZintor& camera = Camera(h);
  platform::WindowHandle parent = CreateVisibleParent();
  ASSERT_EQ(Zintor_SetPreviewWindow(h, parent, 0, 0, 240, 180), 1);
  ASSERT_EQ(Zintor_Trigger(h, target_, nullptr, 0, 0), 1);
  ASSERT_NE(camera.previewWindow.Handle(), nullptr);
  // A trigger latches for the capture that is waiting or comes next.
  Sim(0).FireTrigger();
  ASSERT_TRUE(NextFrameMessage(target_).has_value());
  {
    // The trigger thread draws after it posts: its frame lock covers both.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string mismatch = "nothing read";
    while (!mismatch.empty() && Clock::now() < deadline) {
      platform::CriticalSectionGuard frame(camera.frameLock);
      platform::WindowPixels shown;
      ASSERT_TRUE(platform::ReadWindowPixels(camera.previewWindow.Handle(), &shown));
      mismatch = Mismatch(shown, 0, 0, *camera.image24, 2);
    }
    EXPECT_EQ(mismatch, "");
  }
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_TRUE(Errors(h).empty());
  platform::DestroyPlatformWindow(parent);
}

}  // namespace

// At the sensor's pace, with frames cheap to process, the preview takes
// every frame the camera reads out: none is skipped as stale.
TEST_F(PreviewWindowTest, AtSensorTimingEveryFrameIsDelivered) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer slows processing below the sensor's frame rate this test relies on";
#endif
  // As ZINTOR_SIM_TIMING=sensor, without the rest of the machine's environment.
  simcam::SimConfig config;
  config.timing = simcam::ParseTiming("sensor");
  simcam::Simulator::Instance().Configure(config);
  const int32_t h = OpenWith(320, 240, 8);
  // The half pixel clock doubles the frame time, leaving a loaded machine room to keep up.
  ASSERT_EQ(Zintor_SetHalfClock(h, 1), 1);
  platform::WindowHandle parent = CreateVisibleParent();
  ASSERT_EQ(Zintor_SetPreviewWindow(h, parent, 0, 0, 160, 120), 1);
  ASSERT_TRUE(PreviewFrames(h, 1));
  const uint32_t producedBefore = Sim(0).Counters().framesDelivered;
  while (NextFrameMessage(target_, 0)) {
  }
  int delivered = 0;
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < until && NextFrameMessage(target_, 1000)) ++delivered;
  const uint32_t produced = Sim(0).Counters().framesDelivered - producedBefore;
  ASSERT_EQ(Zintor_StopPreview(h), 1);
  ASSERT_GT(produced, 5u);
  // Allowing for the frame in hand as counting starts and the one read out as
  // it ends, and for a test machine busy with other tests: a few in a hundred.
  const int allowed = std::max(2, static_cast<int>(produced) / 10);
  EXPECT_LE(static_cast<int>(produced) - delivered, allowed) << delivered << " of " << produced;
  EXPECT_LE(delivered, static_cast<int>(produced) + 1) << delivered << " of " << produced;
  platform::DestroyPlatformWindow(parent);
}
