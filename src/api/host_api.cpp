// Message windows and embedding for applications on this platform.
#include "platform/event.h"
#include "platform/window.h"
#include "zintor/ZintorHost.h"

ZintorWindow ZintorHost_CreateMessageWindow(void) { return platform::CreateMessageWindow(); }

void ZintorHost_DestroyWindow(ZintorWindow window) { platform::DestroyPlatformWindow(window); }

// Returns 1 only when a message was received. In the other cases *message is left untouched.
int32_t ZintorHost_GetMessage(ZintorWindow window, ZintorHostMessage* message, uint32_t timeoutMs) {
  // Tested before the wait, so a null target does not take a message off the queue.
  if (message == nullptr) return 0;
  platform::WindowMessage received;
  // The public "infinite" constant is translated, so the two headers need not agree on its value.
  const uint32_t timeout = timeoutMs == ZINTOR_HOST_INFINITE ? platform::kWaitInfinite : timeoutMs;
  if (!platform::GetWindowMessage(window, &received, timeout)) return 0;
  message->message = received.message;
  message->reserved = 0;
  message->wParam = received.wParam;
  message->lParam = received.lParam;
  return 1;
}

int32_t ZintorHost_PendingMessages(ZintorWindow window) { return platform::PendingWindowMessages(window); }

ZintorWindow ZintorHost_WrapNativeWindow(unsigned long x11WindowId) { return platform::WrapNativeWindow(x11WindowId); }
