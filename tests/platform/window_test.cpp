/*
 * Tests windows in two roles: as message queues that threads post to and read from, and as
 * drawable areas with parents, visibility and focus. The queue tests create message windows and
 * destroy them themselves. The drawing tests run on a headless display through a fixture that
 * records its windows, fill a bitmap with a position-dependent pattern, copy it through a window
 * context and read the pixels back. Many checks concern handles and contexts that outlive their
 * window: calls on them must report failure.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/drawing_surface.h"
#include "platform/event.h"
#include "platform/memory_bitmap.h"
#include "platform/screen.h"
#include "platform/thread.h"
#include "platform/tick.h"

namespace {

TEST(Window, PostedMessagesArriveInOrder) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  ASSERT_NE(window, nullptr);
  // The larger message number goes first, so a queue sorted by number would fail the checks below.
  EXPECT_TRUE(platform::PostWindowMessage(window, 0x8003, 0, 5));
  EXPECT_TRUE(platform::PostWindowMessage(window, 0x8002, 1234, 0));
  EXPECT_EQ(platform::PendingWindowMessages(window), 2);
  platform::WindowMessage m;
  ASSERT_TRUE(platform::GetWindowMessage(window, &m, 0));
  EXPECT_EQ(m.message, 0x8003u);
  EXPECT_EQ(m.lParam, 5);
  ASSERT_TRUE(platform::GetWindowMessage(window, &m, 0));
  EXPECT_EQ(m.wParam, 1234u);
  // The queue is empty again, and a timeout of 0 returns false instead of waiting.
  EXPECT_FALSE(platform::GetWindowMessage(window, &m, 0));
  platform::DestroyPlatformWindow(window);
}

TEST(Window, BlockingReadWakesOnPostFromAnotherThread) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  platform::Thread poster;
  // The post may land before or during the read; the result must be the same. The handle is
  // captured by value.
  ASSERT_TRUE(poster.Start([window] { platform::PostWindowMessage(window, 0x8002, 0, 8); }));
  platform::WindowMessage m;
  EXPECT_TRUE(platform::GetWindowMessage(window, &m, 5000));
  EXPECT_EQ(m.lParam, 8);
  poster.Join();
  platform::DestroyPlatformWindow(window);
}

TEST(Window, DestroyedAndNullWindowsAreRejected) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  ASSERT_TRUE(platform::DestroyPlatformWindow(window));
  EXPECT_FALSE(platform::IsLiveWindow(window));
  EXPECT_FALSE(platform::PostWindowMessage(window, 1, 0, 0));
  EXPECT_FALSE(platform::PostWindowMessage(nullptr, 1, 0, 0));
  // Destroying a dead handle only returns false, which the fixture's TearDown further down relies
  // on.
  EXPECT_FALSE(platform::DestroyPlatformWindow(window));
  platform::WindowMessage m;
  EXPECT_FALSE(platform::GetWindowMessage(window, &m, 0));
}

TEST(Window, DestroyWakesABlockedReader) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  platform::Event started(true, false);
  // Starts as true, so false at the end can only come from the read.
  bool got = true;
  platform::Thread reader;
  ASSERT_TRUE(reader.Start([&] {
    started.Set();
    platform::WindowMessage m;
    // With no timeout, only the destruction can end this read; without that wake-up Join would
    // hang.
    got = platform::GetWindowMessage(window, &m, platform::kWaitInfinite);
  }));
  started.Wait(5000);
  // The event shows only that the reader is about to read, so the pause gives it time to block in
  // the call.
  platform::SleepMs(10);
  platform::DestroyPlatformWindow(window);
  reader.Join();
  // Read after Join because the other thread writes this plain bool.
  EXPECT_FALSE(got);
}

TEST(Window, FullQueueRefusesInsteadOfBlocking) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  // Fills the queue to its limit with nobody reading; the next post must return false at once,
  // since waiting for room would never end.
  for (size_t i = 0; i < platform::kMaxQueuedMessages; ++i) ASSERT_TRUE(platform::PostWindowMessage(window, 1, i, 0));
  EXPECT_FALSE(platform::PostWindowMessage(window, 1, 0, 0));
  platform::DestroyPlatformWindow(window);
}

TEST(WindowClass, RegistersOnce) {
  EXPECT_TRUE(platform::RegisterWindowClass("ZintorTestClass"));
  EXPECT_FALSE(platform::RegisterWindowClass("ZintorTestClass"));
  // Unregistering frees the name, so the test leaves no class behind and a second attempt finds
  // nothing to remove.
  EXPECT_TRUE(platform::UnregisterWindowClass("ZintorTestClass"));
  EXPECT_FALSE(platform::UnregisterWindowClass("ZintorTestClass"));
}

// ---- Client areas, without a display

using platform::WindowParams;
using platform::WindowRect;

// Gives the drawing tests a headless display and cleans up the windows they record. A test that
// creates a window without Make has to add it to made_ itself, as the message windows below show.
class ClientArea : public ::testing::Test {
 protected:
  void SetUp() override { platform::SelectDisplayForTesting(platform::DisplayKind::Headless); }
  void TearDown() override {
    // Runs in creation order, so a parent may already have taken its children along, or a test may
    // have destroyed the window itself. The repeated call on a dead handle just returns false.
    for (auto w : made_) platform::DestroyPlatformWindow(w);
  }

  // Returns null when creation fails and records only real handles, so callers can test for
  // refusal without upsetting the cleanup.
  platform::WindowHandle Make(uint32_t style, WindowRect rect, platform::WindowHandle parent = nullptr) {
    WindowParams params;
    params.style = style, params.rect = rect, params.parent = parent;
    platform::WindowHandle w = platform::CreatePlatformWindow(params);
    if (w) made_.push_back(w);
    return w;
  }
  platform::WindowHandle Child(WindowRect rect, platform::WindowHandle parent) {
    return Make(platform::kStyleChild | platform::kStyleVisible, rect, parent);
  }

  // Creation order matters to the tests too: made_.back() is used as the window added last.
  std::vector<platform::WindowHandle> made_;
};

// Pixel at displayed (x, y) is (x, y, x + y).
MemoryBitmap Pattern(int32_t w, int32_t h) {
  // The bitmap hands over its rows from the bottom up, so the row is flipped to get the displayed
  // y: with h = 4, row 0 is y = 3.
  return MemoryBitmap(w, h, [h](int32_t x, int32_t row, uint8_t* p) {
    const int32_t y = h - 1 - row;
    p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
  });
}

// (x, y) is the place in the window and (sx, sy) the pattern pixel expected there. The expected
// values are cut to a byte just as the pattern's are.
void ExpectPixel(const platform::WindowPixels& px, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  const uint8_t* p = px.At(x, y);
  EXPECT_EQ(p[0], uint8_t(sx)) << x << "," << y;
  EXPECT_EQ(p[1], uint8_t(sy)) << x << "," << y;
  EXPECT_EQ(p[2], uint8_t(sx + sy)) << x << "," << y;
}

TEST_F(ClientArea, CaptionedWindowsLoseTheirFrameAndChildrenKeepTheirRect) {
  // Starts from the wanted client area and grows it to the outer rectangle, so its origin turns
  // negative by the frame and caption. Creating a window of that outer size must give back a
  // client area of exactly 964 by 691.
  WindowRect outer{0, 0, 964, 691};
  ASSERT_TRUE(platform::AdjustWindowRect(&outer, platform::kStyleOverlappedWindow));
  EXPECT_LT(outer.x, 0);
  EXPECT_LT(outer.y, outer.x);  // the caption is above
  EXPECT_GT(outer.width, 964);
  platform::WindowHandle top = Make(platform::kStyleOverlappedWindow, WindowRect{100, 50, outer.width, outer.height});
  WindowRect client;
  ASSERT_TRUE(platform::GetClientRect(top, &client));
  EXPECT_EQ(client.width, 964);
  EXPECT_EQ(client.height, 691);
  // A client rectangle starts at 0 whatever the window's position, here 5, 6. Without a frame, the
  // child keeps its full 70 by 80.
  ASSERT_TRUE(platform::GetClientRect(Child(WindowRect{5, 6, 70, 80}, top), &client));
  EXPECT_EQ(client.x, 0);
  EXPECT_EQ(client.width, 70);
  EXPECT_EQ(client.height, 80);
  // The child was created last, so made_.back() is that child and not the top window.
  ASSERT_TRUE(platform::MoveWindow(made_.back(), WindowRect{0, 0, 30, 20}));
  ASSERT_TRUE(platform::GetClientRect(made_.back(), &client));
  EXPECT_EQ(client.width, 30);
  // The child style adds no frame, so the rectangle must come back unchanged.
  WindowRect plain{3, 4, 10, 10};
  ASSERT_TRUE(platform::AdjustWindowRect(&plain, platform::kStyleChild));
  EXPECT_EQ(plain.x, 3);
  EXPECT_EQ(plain.width, 10);
  const WindowRect screen = platform::ScreenRect();
  EXPECT_EQ(screen.width, 1920);
  EXPECT_EQ(screen.height, 1080);
}

TEST_F(ClientArea, WindowsNeedALiveParent) {
  platform::WindowHandle parent = platform::CreateMessageWindow();
  // The handle is now dead but not null. The difference matters, because a null parent is accepted
  // and makes a top-level window.
  platform::DestroyPlatformWindow(parent);
  EXPECT_EQ(Child(WindowRect{0, 0, 4, 4}, parent), nullptr);
}

TEST_F(ClientArea, TransfersLandInTheClientAreaMirroredOrNot) {
  made_.push_back(platform::CreateMessageWindow());
  platform::WindowHandle w = Child(WindowRect{0, 0, 6, 4}, made_.back());
  auto dc = platform::GetWindowDC(w);
  ASSERT_NE(dc, nullptr);
  platform::WindowPixels px;
  ASSERT_TRUE(platform::ReadWindowPixels(w, &px));
  // Pixels come back packed at three bytes each with no row padding: 6 * 4 * 3 = 72 bytes.
  EXPECT_EQ(px.width, 6);
  EXPECT_EQ(px.bgr, std::vector<uint8_t>(6 * 4 * 3, 0));  // black before the first drawing

  MemoryBitmap pattern = Pattern(6, 4);
  ASSERT_TRUE(platform::BitBlt(dc.get(), 0, 0, 6, 4, pattern.dc.get(), 0, 0));
  ASSERT_TRUE(platform::ReadWindowPixels(w, &px));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) ExpectPixel(px, x, y, x, y);

  // Negative source height: the bottom row comes out on top.
  ASSERT_TRUE(platform::StretchBlt(dc.get(), 0, 0, 6, 4, pattern.dc.get(), 0, 4, 6, -4));
  ASSERT_TRUE(platform::ReadWindowPixels(w, &px));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) ExpectPixel(px, x, y, x, 3 - y);

  EXPECT_EQ(dc->SelectBitmap(pattern.bitmap.get()), nullptr) << "window contexts hold no bitmap";
  EXPECT_FALSE(platform::BitBlt(pattern.dc.get(), 0, 0, 1, 1, dc.get(), 0, 0)) << "nor are they a source";
}

TEST_F(ClientArea, ContextsBelongToTheirWindowAndDieWithIt) {
  platform::WindowHandle a = Make(platform::kStyleOverlappedWindow, WindowRect{0, 0, 100, 100});
  platform::WindowHandle b = Make(platform::kStyleOverlappedWindow, WindowRect{0, 0, 100, 100});
  made_.push_back(platform::CreateMessageWindow());
  EXPECT_EQ(platform::GetWindowDC(made_.back()), nullptr) << "message windows have no client area";
  auto dc = platform::GetWindowDC(a);
  ASSERT_NE(dc, nullptr);
  // Releasing through the wrong window fails and leaves the pointer set, so the caller still holds
  // the context. The matching release at the end clears it, even though the window is gone by
  // then.
  EXPECT_FALSE(platform::ReleaseWindowDC(b, dc));
  EXPECT_NE(dc, nullptr);
  MemoryBitmap pattern = Pattern(4, 4);
  ASSERT_TRUE(platform::DestroyPlatformWindow(a));
  // The context object outlives its window, but drawing through it now reports failure.
  EXPECT_FALSE(platform::BitBlt(dc.get(), 0, 0, 4, 4, pattern.dc.get(), 0, 0));
  EXPECT_EQ(platform::GetWindowDC(a), nullptr);
  EXPECT_TRUE(platform::ReleaseWindowDC(a, dc));
  EXPECT_EQ(dc, nullptr);
}

TEST_F(ClientArea, VisibilityFollowsTheParentsAndDestructionTakesTheChildren) {
  // Created without the visible style, unlike the two below it, which get it from Child. They stay
  // invisible until the top window is shown.
  platform::WindowHandle top = Make(platform::kStyleOverlappedWindow, WindowRect{0, 0, 50, 50});
  platform::WindowHandle child = Child(WindowRect{0, 0, 10, 10}, top);
  platform::WindowHandle grandchild = Child(WindowRect{0, 0, 5, 5}, child);
  EXPECT_FALSE(platform::IsWindowVisible(top)) << "no visible style";
  EXPECT_FALSE(platform::IsWindowVisible(grandchild));
  ASSERT_TRUE(platform::ShowWindow(top, true));
  EXPECT_TRUE(platform::IsWindowVisible(grandchild));
  // Hiding the middle window hides what is below it and leaves the top one visible.
  ASSERT_TRUE(platform::ShowWindow(child, false));
  EXPECT_FALSE(platform::IsWindowVisible(grandchild));
  EXPECT_TRUE(platform::IsWindowVisible(top));
  // Focus sits on the deepest window, so destroying the top one must also clear a focus that it
  // held only through a descendant.
  ASSERT_TRUE(platform::SetFocus(grandchild));
  ASSERT_TRUE(platform::DestroyPlatformWindow(top));
  EXPECT_FALSE(platform::IsLiveWindow(child));
  EXPECT_FALSE(platform::IsLiveWindow(grandchild));
  EXPECT_FALSE(platform::IsWindowVisible(grandchild));
  EXPECT_EQ(platform::FocusWindow(), nullptr);
}

TEST_F(ClientArea, WrappedWindowsParentChildrenAndAreOnlyForgotten) {
  EXPECT_EQ(platform::WrapNativeWindow(0), nullptr);
  platform::WindowHandle foreign = platform::WrapNativeWindow(0x2a00007);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(platform::GetWindowDC(foreign), nullptr) << "the toolkit draws its own window";
  platform::WindowHandle child = Child(WindowRect{0, 0, 8, 8}, foreign);
  ASSERT_NE(child, nullptr);
  // Visibility needs the whole parent chain, so the wrapped window must count as visible itself.
  EXPECT_TRUE(platform::IsWindowVisible(child));
  EXPECT_EQ(platform::NativeWindowId(child), 0u) << "headless windows are on no screen";
  // Destroying the wrapper ends its children like those of an ordinary window.
  ASSERT_TRUE(platform::DestroyPlatformWindow(foreign));
  EXPECT_FALSE(platform::IsLiveWindow(child));
}

TEST_F(ClientArea, DrawingRacesDestructionSafely) {
  platform::WindowHandle w = Make(platform::kStyleOverlappedWindow | platform::kStyleVisible,
                                  WindowRect{0, 0, 200, 150});
  auto dc = platform::GetWindowDC(w);
  MemoryBitmap pattern = Pattern(160, 100);
  std::atomic<int> drawn{0};
  platform::Thread drawer;
  ASSERT_TRUE(drawer.Start([&] {
    // The loop has no other exit: the first failed copy, once the window is destroyed, ends the
    // thread and lets Join return.
    while (platform::BitBlt(dc.get(), 0, 0, 160, 100, pattern.dc.get(), 0, 0)) {
      drawn.fetch_add(1);
      // Widths run from 200 to 206, so the client area keeps changing size between copies. The
      // result is ignored because the window may already be gone.
      platform::MoveWindow(w, WindowRect{0, 0, 200 + drawn.load() % 7, 150});
    }
  }));
  // Waits for 20 copies, but for no more than 500 naps of 2 ms, so the destruction below lands
  // while the other thread is still drawing.
  for (int i = 0; i < 500 && drawn.load() < 20; ++i) platform::SleepMs(2);
  ASSERT_TRUE(platform::DestroyPlatformWindow(w));
  // The thread uses dc and pattern by reference, so it must end before they go out of scope.
  drawer.Join();
  EXPECT_GE(drawn.load(), 1);
  EXPECT_FALSE(platform::BitBlt(dc.get(), 0, 0, 1, 1, pattern.dc.get(), 0, 0));
}

}  // namespace
