// Windows on a real X server (Xvfb unless DISPLAY names one).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/memory_bitmap.h"
#include "platform/screen.h"
#include "platform/thread.h"
#include "platform/tick.h"
#include "platform/window.h"
#include "platform/xvfb_server.h"

namespace {

using platform::WindowRect;

// Windows made through Make are listed in made_ and destroyed in creation order after each test. A
// handle stays listed even when the test has already destroyed its window, so TearDown also passes
// on handles that are no longer live and ignores the result.
class X11Window : public OnScreenTest {
 protected:
  void TearDown() override {
    for (auto w : made_) platform::DestroyPlatformWindow(w);
  }

  platform::WindowHandle Make(uint32_t style, WindowRect rect, platform::WindowHandle parent = nullptr) {
    platform::WindowParams params;
    params.title = "Zintor test";
    // The visible style is added to whatever the caller asks for, so tests can assert visibility
    // right after Make without a separate show call.
    params.style = style | platform::kStyleVisible, params.rect = rect, params.parent = parent;
    platform::WindowHandle w = platform::CreatePlatformWindow(params);
    // A failed creation is returned as null and not recorded; the caller has to check for it.
    if (w) made_.push_back(w);
    return w;
  }

  std::vector<platform::WindowHandle> made_;
};

// Each pixel encodes its own position, so a shifted or flipped copy shows in the bytes. Blue is x
// * 3, green is row * 5 and red is x ^ row, each cut to eight bits: column 7 of row 11 holds 21,
// 55 and 12, while column 86 wraps to blue 2.
MemoryBitmap Pattern(int32_t w, int32_t h) {
  return MemoryBitmap(w, h, [](int32_t x, int32_t row, uint8_t* p) {
    p[0] = uint8_t(x * 3), p[1] = uint8_t(row * 5), p[2] = uint8_t(x ^ row);
  });
}

class X11Transfer : public X11Window, public ::testing::WithParamInterface<bool> {};

// Through shared memory and, as for a remote server, through plain puts.
TEST_P(X11Transfer, DrawingReachesTheServer) {
  if (!GetParam()) {
    ASSERT_TRUE(platform::StopSharingMemoryForTesting());
  }
  EXPECT_EQ(platform::ActiveDisplayKind(), platform::DisplayKind::X11);
  const WindowRect screen = platform::ScreenRect();
  EXPECT_GT(screen.width, 0);
  // The width is known only for a server the fixture started itself; one named by DISPLAY may have
  // any size.
  if (server_->Started()) {
    EXPECT_EQ(screen.width, XvfbServer::kScreenWidth);
  }
  WindowRect outer{0, 0, 120, 90};
  // Grows the rectangle from the wanted client area to the outer size, so that the client area
  // comes out as the 120 by 90 checked below.
  platform::AdjustWindowRect(&outer, platform::kStyleOverlappedWindow);
  platform::WindowHandle w = Make(platform::kStyleOverlappedWindow, WindowRect{40, 30, outer.width, outer.height});
  ASSERT_NE(w, nullptr);
  ASSERT_NE(platform::NativeWindowId(w), 0u);
  auto dc = platform::GetWindowDC(w);
  MemoryBitmap pattern = Pattern(120, 90);
  // The source starts at row 90 with height -90, which reads the rows in the opposite order to a
  // plain blit and brings memory row 0 to the top.
  ASSERT_TRUE(platform::StretchBlt(dc.get(), 0, 0, 120, 90, pattern.dc.get(), 0, 90, 120, -90));

  platform::WindowPixels kept, shown;
  ASSERT_TRUE(platform::ReadWindowPixels(w, &kept));
  ASSERT_TRUE(platform::ReadScreenPixelsForTesting(w, &shown));
  ASSERT_EQ(shown.width, 120);
  ASSERT_EQ(shown.height, 90);
  // The two reads take different routes, so drawing that reached the window's pixels but not the
  // screen would differ here.
  EXPECT_EQ(shown.bgr, kept.bgr);
  // Mirrored: memory row 0 of the bitmap is the top row on the screen.
  const uint8_t* topLeft = shown.At(7, 0);
  // Column 7 of row 0 gives 7 * 3 = 21, 0 * 5 = 0 and 7 ^ 0 = 7. Without the flip row 89 would be
  // here, with green 445 - 256 = 189.
  EXPECT_EQ(topLeft[0], 21);
  EXPECT_EQ(topLeft[1], 0);
  EXPECT_EQ(topLeft[2], 7);
  const uint8_t* below = shown.At(7, 11);
  EXPECT_EQ(below[1], 55);
  EXPECT_EQ(below[2], 7 ^ 11);
}

INSTANTIATE_TEST_SUITE_P(Paths, X11Transfer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SharedMemory" : "PlainPut"; });

TEST_F(X11Window, TheWindowManagersCloseRequestDestroysTheWindow) {
  platform::WindowHandle w = Make(platform::kStyleOverlappedWindow, WindowRect{0, 0, 200, 200});
  // The id is taken while the window lives, because the server is asked about it after the handle
  // has gone dead.
  const uint64_t id = platform::NativeWindowId(w);
  ASSERT_TRUE(platform::IsWindowVisible(w));
  ASSERT_TRUE(platform::SendCloseRequestForTesting(w));
  // This query comes first because a pending close is taken when a thread looks at the window; the
  // checks after it rely on that having happened.
  EXPECT_FALSE(platform::IsWindowVisible(w));
  EXPECT_FALSE(platform::IsLiveWindow(w));
  EXPECT_FALSE(platform::NativeWindowExistsForTesting(id));
  WindowRect client;
  EXPECT_FALSE(platform::GetClientRect(w, &client));
}

TEST_F(X11Window, AFrameThreadDrawingWhileTheUserClosesTheWindowStopsCleanly) {
  platform::WindowHandle w = Make(platform::kStyleOverlappedWindow, WindowRect{0, 0, 300, 250});
  auto dc = platform::GetWindowDC(w);
  MemoryBitmap pattern = Pattern(280, 200);
  std::atomic<int> drawn{0};
  platform::Thread frames;
  // Either condition ends the loop: the window is no longer visible, or a blit into it fails
  // because the close came between the two calls. The lambda uses the test's locals by reference,
  // so the thread must be joined before they go out of scope.
  ASSERT_TRUE(frames.Start([&] {
    while (platform::IsWindowVisible(w) && platform::BitBlt(dc.get(), 0, 0, 280, 200, pattern.dc.get(), 0, 0))
      drawn.fetch_add(1);
  }));
  // Waits up to about two seconds (1000 rounds of 2 ms) for five frames, so that the close arrives
  // while the thread is busy drawing.
  for (int i = 0; i < 1000 && drawn.load() < 5; ++i) platform::SleepMs(2);
  ASSERT_TRUE(platform::SendCloseRequestForTesting(w));
  // The close is taken by whichever thread looks next; this one looks too.
  EXPECT_FALSE(platform::IsWindowVisible(w));
  frames.Join();
  EXPECT_GE(drawn.load(), 1);
  EXPECT_FALSE(platform::IsLiveWindow(w));
}

TEST_F(X11Window, ChildrenOfAWrappedToolkitWindowSitInsideIt) {
  EXPECT_EQ(platform::WrapNativeWindow(0x7fffff0), nullptr) << "an id naming no window";
  const uint64_t toolkit = platform::CreateForeignWindowForTesting(300, 200);
  ASSERT_NE(toolkit, 0u);
  platform::WindowHandle parent = platform::WrapNativeWindow(toolkit);
  ASSERT_NE(parent, nullptr);
  platform::WindowHandle child = Make(platform::kStyleChild, WindowRect{10, 20, 64, 48}, parent);
  ASSERT_NE(child, nullptr);
  const uint64_t childId = platform::NativeWindowId(child);
  // The child's parent on the server is the toolkit's window itself, with no window of ours in
  // between.
  EXPECT_EQ(platform::NativeParentForTesting(childId), toolkit);

  auto dc = platform::GetWindowDC(child);
  MemoryBitmap pattern = Pattern(64, 48);
  ASSERT_TRUE(platform::BitBlt(dc.get(), 0, 0, 64, 48, pattern.dc.get(), 0, 0));
  platform::WindowPixels kept, shown;
  ASSERT_TRUE(platform::ReadWindowPixels(child, &kept));
  ASSERT_TRUE(platform::ReadScreenPixelsForTesting(child, &shown));
  EXPECT_EQ(shown.bgr, kept.bgr);

  // Destroying the wrapper takes the child along but leaves the toolkit's window, which the test
  // therefore destroys itself at the end.
  ASSERT_TRUE(platform::DestroyPlatformWindow(parent));
  EXPECT_FALSE(platform::IsLiveWindow(child));
  EXPECT_FALSE(platform::NativeWindowExistsForTesting(childId));
  EXPECT_TRUE(platform::NativeWindowExistsForTesting(toolkit)) << "the toolkit's window is not ours to destroy";
  platform::DestroyForeignWindowForTesting(toolkit);
}

TEST_F(X11Window, AChildGoesWhenTheToolkitDestroysItsWindow) {
  const uint64_t toolkit = platform::CreateForeignWindowForTesting(100, 100);
  platform::WindowHandle parent = platform::WrapNativeWindow(toolkit);
  // Wrapping does not go through Make, so the parent is listed by hand for TearDown.
  made_.push_back(parent);
  platform::WindowHandle child = Make(platform::kStyleChild, WindowRect{0, 0, 50, 50}, parent);
  ASSERT_TRUE(platform::IsWindowVisible(child));
  ASSERT_TRUE(platform::DestroyForeignWindowForTesting(toolkit));
  // Nothing was called on the child or its parent since the toolkit's window went; looking at the
  // child has to be enough to notice the loss.
  EXPECT_FALSE(platform::IsWindowVisible(child));
  EXPECT_FALSE(platform::IsLiveWindow(child));
}

}  // namespace
