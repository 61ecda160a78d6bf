#include "zintor/ZintorHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/shared_memory.h"
#include "platform/window.h"

namespace {

TEST(HostApi, ReceivesWhatTheLibraryPosts) {
  ZintorWindow window = ZintorHost_CreateMessageWindow();
  ASSERT_NE(window, nullptr);
  ZintorHostMessage message{};
  EXPECT_EQ(ZintorHost_GetMessage(window, &message, 0), 0);  // nothing yet, no wait
  ASSERT_TRUE(platform::PostWindowMessage(window, ZINTOR_WM_ERROR, 0, ZINTOR_ERR_TRANSFER));
  EXPECT_EQ(ZintorHost_PendingMessages(window), 1);
  ASSERT_EQ(ZintorHost_GetMessage(window, &message, ZINTOR_HOST_INFINITE), 1);
  EXPECT_EQ(message.message, static_cast<uint32_t>(ZINTOR_WM_ERROR));
  EXPECT_EQ(message.lParam, ZINTOR_ERR_TRANSFER);
  EXPECT_EQ(ZintorHost_GetMessage(window, &message, 20), 0);  // times out
  EXPECT_EQ(ZintorHost_GetMessage(window, nullptr, 0), 0);
  ZintorHost_DestroyWindow(window);
  EXPECT_EQ(ZintorHost_GetMessage(window, &message, 0), 0);
  EXPECT_EQ(ZintorHost_PendingMessages(window), 0);
}

TEST(HostApi, NotificationsOfAnInstanceReachItsWindow) {
  const std::string tag = std::to_string(::getpid());
  const std::string registry = platform::TemporaryDirectory() + "/zintor_host_api_" + tag + ".reg";
  setenv("ZINTOR_REGISTRY", registry.c_str(), 1);
  setenv("ZINTOR_SHARED_SECTION", ("zintor_host_api_" + tag).c_str(), 1);
  ZintorWindow window = ZintorHost_CreateMessageWindow();
  const int32_t handle = Zintor_Initialize(window);
  ASSERT_NE(handle, 0);
  ZintorHostMessage message{};
  while (ZintorHost_GetMessage(window, &message, 0)) {
  }
  EXPECT_EQ(Zintor_SetAutoIris(handle, 7), 0);
  ASSERT_EQ(ZintorHost_GetMessage(window, &message, 1000), 1);
  EXPECT_EQ(message.message, static_cast<uint32_t>(ZINTOR_WM_ERROR));
  EXPECT_EQ(message.lParam, ZINTOR_ERR_ARGUMENT);
  Zintor_Release(handle);
  ZintorHost_DestroyWindow(window);
  platform::SharedMemory::Remove("any");
  platform::RemoveFile(registry);
}

}  // namespace
