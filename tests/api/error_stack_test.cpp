/*
 * Checks the camera's error stack together with the messages it posts to `notifyWindow`. PushError
 * records and posts, NotifyError only posts, and PopError returns the newest code, or 0 once the
 * stack is empty.
 */
#include <gtest/gtest.h>

#include "camera/zintor.h"
#include "platform/window.h"

namespace {

struct PostedMessages {
  explicit PostedMessages(platform::WindowHandle w) : window(w) {}
  // Takes messages until none is left, so a second call shows only what was posted since the
  // first.
  std::vector<platform::WindowMessage> Drain() {
    std::vector<platform::WindowMessage> all;
    platform::WindowMessage m;
    while (platform::GetWindowMessage(window, &m, 0)) all.push_back(m);
    return all;
  }
  platform::WindowHandle window;
};

TEST(ErrorStack, KeepsTheLastTwentyNewestFirst) {
  CZintor camera;
  // Five codes more than the stack holds: 1 to 5 fall out, and the pops return 25 down to 6.
  for (int32_t code = 1; code <= 25; ++code) camera.PushError(code);
  for (int32_t expected = 25; expected > 5; --expected) EXPECT_EQ(camera.PopError(), expected);
  EXPECT_EQ(camera.PopError(), 0);
  // Popping an empty stack is repeatable and keeps giving 0.
  EXPECT_EQ(camera.PopError(), 0);
}

TEST(ErrorStack, PushPostsTheCodeAndNotifyOnlyPosts) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  PostedMessages posted(window);
  CZintor camera;
  camera.notifyWindow = window;

  camera.PushError(7);
  camera.NotifyError(11);
  const auto messages = posted.Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, kMessageError);
  EXPECT_EQ(messages[0].wParam, 0u);
  EXPECT_EQ(messages[0].lParam, 7);
  EXPECT_EQ(messages[1].lParam, 11);

  EXPECT_EQ(camera.PopError(), 7);  // the notification left the stack alone
  EXPECT_EQ(camera.PopError(), 0);
  EXPECT_TRUE(posted.Drain().empty());  // popping posts nothing
  platform::DestroyPlatformWindow(window);
}

TEST(ErrorStack, NullWindowRecordsWithoutPosting) {
  CZintor camera;
  camera.PushError(4);
  camera.NotifyError(9);
  // Only the pushed 4 comes back; the 9 was a notification and was not stored.
  EXPECT_EQ(camera.PopError(), 4);
  EXPECT_EQ(camera.PopError(), 0);
}

TEST(ErrorStack, DestroyedWindowIsNotReached) {
  platform::WindowHandle window = platform::CreateMessageWindow();
  CZintor camera;
  camera.notifyWindow = window;
  // The camera still holds the handle of the destroyed window when the error is pushed; the code
  // must be recorded all the same.
  platform::DestroyPlatformWindow(window);
  camera.PushError(3);  // must not touch the dead window
  EXPECT_EQ(camera.PopError(), 3);
  EXPECT_FALSE(platform::IsLiveWindow(window));
}

}  // namespace
