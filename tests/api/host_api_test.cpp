/*
 * Checks what the library posts to a host message window, and when. SetUp creates the window
 * before the instance that is given it as its target, then empties both the message queue and the
 * error stack, so a test sees only the errors it causes itself. TearDown goes the other way and
 * releases the instance before its window is destroyed.
 */
#include "zintor/ZintorHost.h"

#include <gtest/gtest.h>

#include "isolated_instance.h"
#include "zintor/ZintorSdk.h"

namespace {

// An instance whose notifications go to a host message window.
class HostApi : public IsolatedInstanceTest {
 protected:
  void SetUp() override {
    IsolatedInstanceTest::SetUp();
    window = ZintorHost_CreateMessageWindow();
    ASSERT_NE(window, nullptr);
    handle = Zintor_Initialize(window);
    ASSERT_NE(handle, 0);
    ZintorHostMessage message{};
    // A wait of 0 only polls, so the loop ends at the first read that finds no message.
    while (ZintorHost_GetMessage(window, &message, 0)) {
    }
    while (Zintor_GetLastError(handle) != 0) {
    }
  }
  void TearDown() override {
    if (handle != 0) Zintor_Release(handle);
    if (window != nullptr) ZintorHost_DestroyWindow(window);
    IsolatedInstanceTest::TearDown();
  }

  ZintorWindow window = nullptr;
  int32_t handle = 0;
};

TEST_F(HostApi, ReceivesWhatTheLibraryPosts) {
  ZintorHostMessage message{};
  EXPECT_EQ(ZintorHost_GetMessage(window, &message, 0), 0);  // nothing yet, no wait
  EXPECT_EQ(ZintorHost_PendingMessages(window), 0);

  // A value out of range is recorded and posted.
  EXPECT_EQ(Zintor_SetBrightness(handle, 1000), 0);
  // One bad call gives exactly one message, and the same code is then popped from the error stack
  // below.
  EXPECT_EQ(ZintorHost_PendingMessages(window), 1);
  ASSERT_EQ(ZintorHost_GetMessage(window, &message, ZINTOR_HOST_INFINITE), 1);
  EXPECT_EQ(message.message, static_cast<uint32_t>(ZINTOR_WM_ERROR));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_EQ(message.lParam, ZINTOR_ERR_ARGUMENT);
  EXPECT_EQ(Zintor_GetLastError(handle), ZINTOR_ERR_ARGUMENT);
  EXPECT_EQ(ZintorHost_GetMessage(window, &message, 20), 0);  // times out: popping posts nothing
  EXPECT_EQ(ZintorHost_GetMessage(window, nullptr, 0), 0);

  ZintorHost_DestroyWindow(window);
  EXPECT_EQ(Zintor_SetBrightness(handle, 1000), 0);  // the library must not reach a dead window
  EXPECT_EQ(ZintorHost_GetMessage(window, &message, 0), 0);
  EXPECT_EQ(ZintorHost_PendingMessages(window), 0);
  // Null tells TearDown that this window is already destroyed.
  window = nullptr;
}

TEST_F(HostApi, NotifiedCodesReachTheWindowWithoutTheStack) {
  EXPECT_EQ(Zintor_SetAutoIris(handle, 7), 0);
  ZintorHostMessage message{};
  ASSERT_EQ(ZintorHost_GetMessage(window, &message, 1000), 1);
  EXPECT_EQ(message.message, static_cast<uint32_t>(ZINTOR_WM_ERROR));
  EXPECT_EQ(message.lParam, ZINTOR_ERR_ARGUMENT);
  // The rejected iris value reaches the window only. An out-of-range brightness, in the test
  // above, reaches both the window and the stack.
  EXPECT_EQ(Zintor_GetLastError(handle), 0);
}

}  // namespace
