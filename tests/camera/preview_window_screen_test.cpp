// The camera's preview on a real X server (Xvfb unless DISPLAY names one):
// what the frame threads draw is what the server shows.
#include "output/png_writer.h"
#include "platform/screen.h"
#include "platform/xvfb_server.h"
#include "preview_window_fixture.h"
#include "zintor/ZintorHost.h"

namespace {

class CameraPreviewOnScreen : public PreviewWindowFixture {
 protected:
  // The display tests' server fixture, for its suite set-up alone.
  struct Server : OnScreenTest {
    // Deriving from the display fixture gives access to its static members. The struct is never
    // instantiated, so none of its per-test set-up runs.
    static void Up() { SetUpTestSuite(); }
    static void Down() { TearDownTestSuite(); }
    static const std::string& SkipReason() { return skipReason_; }
  };
  static void SetUpTestSuite() { Server::Up(); }
  static void TearDownTestSuite() { Server::Down(); }
  void SetUp() override {
    // GTEST_SKIP returns from this function, so without a server no camera fixture is set up.
    if (!Server::SkipReason().empty()) GTEST_SKIP() << "no X server: " << Server::SkipReason();
    PreviewWindowFixture::SetUp();
  }
  void TearDown() override {
    // TearDown runs even for a skipped test, and the base may only be torn down if its SetUp ran.
    // Both therefore test the same reason.
    if (Server::SkipReason().empty()) PreviewWindowFixture::TearDown();
  }

  // Preview into a top-level window of its own, up to a few frames drawn.
  int32_t PreviewOnItsOwnWindow() {
    const int32_t h = OpenWith(320, 240, 24);
    // EXPECT and not ASSERT, because a fatal assertion can return only from a void function.
    EXPECT_TRUE(PreviewFrames(h, 3));
    window = Camera(h).previewWindow.Handle();
    className = Camera(h).previewWindow.ClassName();
    return h;
  }

  // Kept in the fixture so that tests can still ask about the window and its class after the
  // camera has closed or released them.
  platform::WindowHandle window = nullptr;
  std::string className;
};

TEST_F(CameraPreviewOnScreen, TopLevelWindowShowsTheFrames) {
  const int32_t h = PreviewOnItsOwnWindow();
  CZintor& camera = Camera(h);
  ASSERT_NE(window, nullptr);
  platform::WindowPixels client, screen;
  {
    // Frames are drawn under this lock, so while it is held the image and the screen show the same
    // frame. The scope ends before Zintor_Close, which has to stop the drawing thread.
    platform::CriticalSectionGuard frame(camera.frameLock);
    ASSERT_TRUE(TopDiffersFromBottom(*camera.image24));
    ASSERT_TRUE(platform::ReadScreenPixelsForTesting(window, &client));
    EXPECT_EQ(client.width, 320);
    EXPECT_EQ(client.height, 240);
    EXPECT_EQ(Mismatch(client, 0, 0, *camera.image24, 1), "");
    // A null window reads the whole screen.
    ASSERT_TRUE(platform::ReadScreenPixelsForTesting(nullptr, &screen));
  }
  // For looking at: the whole screen with the preview centred on it.
  EXPECT_EQ(WritePngFile("camera_preview_screen.png", screen.bgr.data(), screen.width, screen.height, 24), 1);
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(CameraPreviewOnScreen, ChildOfAToolkitWindowShowsTheFramesScaled) {
  const uint64_t toolkit = platform::CreateForeignWindowForTesting(400, 300);
  ZintorWindow parent = ZintorHost_WrapNativeWindow(toolkit);
  ASSERT_NE(parent, nullptr);
  const int32_t h = OpenWith(160, 120, 8);
  CZintor& camera = Camera(h);
  // A 320 x 240 rectangle for a 160 x 120 frame gives scale 2. Placed at (20, 10) it ends at (340,
  // 250), inside the 400 x 300 parent.
  ASSERT_EQ(Zintor_SetPreviewWindow(h, parent, 20, 10, 320, 240), 1);
  ASSERT_TRUE(PreviewFrames(h, 3));
  {
    platform::CriticalSectionGuard frame(camera.frameLock);
    platform::WindowPixels inside;
    // Read through the parent, so the child's position is checked along with its pixels.
    ASSERT_TRUE(platform::ReadScreenPixelsForTesting(parent, &inside));
    EXPECT_EQ(Mismatch(inside, 20, 10, *camera.image8, 2), "");
  }
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_TRUE(platform::NativeWindowExistsForTesting(toolkit)) << "the application's window stays";
  // The wrapper goes after the preview that used it as parent, and before the native window it
  // stands for.
  ZintorHost_DestroyWindow(parent);
  platform::DestroyForeignWindowForTesting(toolkit);
}

// The user closing the window ends the drawing, not the preview.
TEST_F(CameraPreviewOnScreen, ClosedByTheUserPreviewRunsOnUndrawn) {
  const int32_t h = PreviewOnItsOwnWindow();
  ASSERT_TRUE(platform::SendCloseRequestForTesting(window));
  // Frame messages go to target_, not to the closed window, so they keep arriving.
  ASSERT_TRUE(WaitFrames(3));
  EXPECT_FALSE(platform::IsWindowVisible(window));
  EXPECT_EQ(Camera(h).runMode.load(), 1);
  EXPECT_TRUE(platform::IsWindowClassRegistered(className)) << "until the preview is closed";
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_FALSE(platform::IsWindowClassRegistered(className));
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(CameraPreviewOnScreen, ReleaseWhilePreviewingTakesTheWindowOffTheScreen) {
  const int32_t h = PreviewOnItsOwnWindow();
  // Taken before the release, since the server's id is looked up through a window that will be
  // gone by then.
  const uint64_t onScreen = platform::NativeWindowId(window);
  ASSERT_NE(onScreen, 0u);
  ASSERT_TRUE(platform::NativeWindowExistsForTesting(onScreen));
  Release(h);
  // The platform handle and the server's own window are checked separately, as one could go while
  // the other stays.
  EXPECT_FALSE(platform::IsLiveWindow(window));
  EXPECT_FALSE(platform::NativeWindowExistsForTesting(onScreen));
  EXPECT_FALSE(platform::IsWindowClassRegistered(className));
}

}  // namespace
