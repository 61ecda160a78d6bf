// Windows, posted messages and the client areas that can be drawn into.
//
// A window handle is an opaque pointer. Every operation first checks the
// handle against the live windows, so a destroyed window is reported, never
// dereferenced.
//
// Windows with a style (message windows have none) own a client area. Without
// a display the client area is kept as 24-bit pixels only; with one
// (ZINTOR_DISPLAY=x11, or DISPLAY set unless ZINTOR_DISPLAY=headless) the
// window is also a real window on the screen, and what is drawn is kept as
// well, so it can always be read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Window styles, with the values the callers' window records use.
inline constexpr uint32_t kStyleChild = 0x40000000;
inline constexpr uint32_t kStyleVisible = 0x10000000;
inline constexpr uint32_t kStyleClipSiblings = 0x04000000;
inline constexpr uint32_t kStyleClipChildren = 0x02000000;
inline constexpr uint32_t kStyleCaption = 0x00C00000;
inline constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000;

struct WindowParams {
  std::string className;
  std::string title;
  WindowHandle parent = nullptr;
  // Outer placement; a child's is relative to its parent's client area.
  WindowRect rect;
  bool visible = false;
  uint32_t style = 0;
  int32_t childId = 0;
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

// ---- Client areas and drawing (window_client.cpp)

class DeviceContext;

// Outer rectangle of a window whose client area is `client`, for the style:
// a captioned window gains its frame and caption, others stay as they are.
bool AdjustWindowRect(WindowRect* client, uint32_t style);
// Size of the primary screen (x and y 0).
WindowRect ScreenRect();

// Client area in the window's own coordinates (x and y 0); false for a dead window.
bool GetClientRect(WindowHandle window, WindowRect* client);
// Visible when shown and every parent is too; false for a dead window.
bool IsWindowVisible(WindowHandle window);
bool SetFocus(WindowHandle window);
WindowHandle FocusWindow();
// Sends what is pending to the screen; false for a dead window.
bool UpdateWindow(WindowHandle window);

// A context drawing into the window's client area: the destination of
// BitBlt and StretchBlt (drawing_surface.h). It refers to the window by
// handle, so it fails to draw once the window is gone. Null for a dead
// window or one without a client area.
std::unique_ptr<DeviceContext> GetWindowDC(WindowHandle window);
// False, keeping the context, when it is not one of this window's.
bool ReleaseWindowDC(WindowHandle window, std::unique_ptr<DeviceContext>& context);

// Client-area pixels, top row first, B,G,R bytes without row padding.
struct WindowPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;
  const uint8_t* At(int32_t x, int32_t y) const { return bgr.data() + (static_cast<size_t>(y) * width + x) * 3; }
};
// What was last drawn into the client area (black where nothing was).
bool ReadWindowPixels(WindowHandle window, WindowPixels* pixels);

// ---- Windows of other toolkits

// A window of the application's own toolkit (an X11 window id), usable as a
// parent. Destroying the wrapper forgets it; the foreign window stays. On
// the screen, null when the id names no window; without one, any non-zero id
// is taken.
WindowHandle WrapNativeWindow(uint64_t nativeId);
// The window's id on the screen; 0 when it has none.
uint64_t NativeWindowId(WindowHandle window);

}  // namespace platform
