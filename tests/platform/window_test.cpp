#include "platform/window.h"

#include <gtest/gtest.h>

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/tick.h"

namespace {

TEST(Window, PostedMessagesArriveInOrder) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(platform::PostWindowMessage(window, 0x8003, 0, 5));
  EXPECT_TRUE(platform::PostWindowMessage(window, 0x8002, 1234, 0));
  EXPECT_EQ(platform::PendingWindowMessages(window), 2);
  platform::WindowMessage m;
  ASSERT_TRUE(platform::GetWindowMessage(window, &m, 0));
  EXPECT_EQ(m.message, 0x8003u);
  EXPECT_EQ(m.lParam, 5);
  ASSERT_TRUE(platform::GetWindowMessage(window, &m, 0));
  EXPECT_EQ(m.wParam, 1234u);
  EXPECT_FALSE(platform::GetWindowMessage(window, &m, 0));
  platform::DestroyPlatformWindow(window);
}

TEST(Window, BlockingReadWakesOnPostFromAnotherThread) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  platform::Thread poster;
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
  EXPECT_FALSE(platform::DestroyPlatformWindow(window));
  platform::WindowMessage m;
  EXPECT_FALSE(platform::GetWindowMessage(window, &m, 0));
}

TEST(Window, DestroyWakesABlockedReader) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  platform::Event started(true, false);
  bool got = true;
  platform::Thread reader;
  ASSERT_TRUE(reader.Start([&] {
    started.Set();
    platform::WindowMessage m;
    got = platform::GetWindowMessage(window, &m, platform::kWaitInfinite);
  }));
  started.Wait(5000);
  platform::SleepMs(10);
  platform::DestroyPlatformWindow(window);
  reader.Join();
  EXPECT_FALSE(got);
}

TEST(Window, FullQueueRefusesInsteadOfBlocking) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  for (size_t i = 0; i < platform::kMaxQueuedMessages; ++i) ASSERT_TRUE(platform::PostWindowMessage(window, 1, i, 0));
  EXPECT_FALSE(platform::PostWindowMessage(window, 1, 0, 0));
  platform::DestroyPlatformWindow(window);
}

TEST(WindowClass, RegistersOnce) {
  EXPECT_TRUE(platform::RegisterWindowClass("ZintorTestClass"));
  EXPECT_FALSE(platform::RegisterWindowClass("ZintorTestClass"));
  EXPECT_TRUE(platform::UnregisterWindowClass("ZintorTestClass"));
  EXPECT_FALSE(platform::UnregisterWindowClass("ZintorTestClass"));
}

}  // namespace
