// Windows and posted messages.
//
// A window handle is an opaque pointer. Every operation first checks the
// handle against the live windows, so a destroyed window is reported, never
// dereferenced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using WindowHandle = void*;

struct WindowMessage {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct WindowParams {
  std::string className;
  std::string title;
  WindowHandle parent = nullptr;
  WindowRect rect;
  bool visible = false;
};

// A queue holds at most this many messages; posting to a full queue fails.
inline constexpr size_t kMaxQueuedMessages = 10000;

WindowHandle CreateMessageWindow();
WindowHandle CreatePlatformWindow(const WindowParams& params);
bool DestroyPlatformWindow(WindowHandle window);
bool IsLiveWindow(WindowHandle window);

// Queues the message and returns at once; false for a dead window or a full queue.
bool PostWindowMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
// Takes the oldest message, waiting up to timeoutMs (0: no wait, kWaitInfinite).
bool GetWindowMessage(WindowHandle window, WindowMessage* message, uint32_t timeoutMs);
int PendingWindowMessages(WindowHandle window);

bool GetWindowParams(WindowHandle window, WindowParams* params);
bool SetWindowTitle(WindowHandle window, const std::string& title);
bool MoveWindow(WindowHandle window, const WindowRect& rect);
bool ShowWindow(WindowHandle window, bool visible);

// Window classes: registering a name twice fails, as does unregistering an unknown one.
bool RegisterWindowClass(const std::string& className);
bool UnregisterWindowClass(const std::string& className);
bool IsWindowClassRegistered(const std::string& className);

}  // namespace platform
