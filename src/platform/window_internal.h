// The window table shared by the window sources and the drawing services.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/drawing_surface.h"
#include "platform/window.h"
#include "platform/x11_display.h"

namespace platform {

struct Window {
  std::mutex mutex;
  WindowParams params;
  std::condition_variable posted;
  std::deque<WindowMessage> queue;
  bool destroyed = false;
  // Client area: its size, the pixels drawn into it (made at the first
  // drawing, 24-bit) and its window on the screen, if any.
  bool foreign = false;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  std::unique_ptr<DibSection> surface;
  uint64_t nativeId = 0;
  std::shared_ptr<X11Display> display;
};

// Handles count up from a value no small integer or pointer to a window
// record could take by accident.
inline constexpr uintptr_t kFirstHandle = 0x10000000;
inline constexpr uintptr_t kHandleStep = 0x10;

struct WindowTable {
  std::mutex mutex;
  uintptr_t lastHandle = kFirstHandle;
  std::map<WindowHandle, std::shared_ptr<Window>> windows;
  std::set<std::string> classes;
  WindowHandle focus = nullptr;
};

WindowTable& Windows();
std::shared_ptr<Window> FindWindow(WindowHandle handle);
WindowHandle AddWindow(std::shared_ptr<Window> window);
// The window on the screen standing for this native id; null when none.
WindowHandle FindNativeWindow(uint64_t nativeId);

// Where the client area sits in a window of this style: x and y its offset
// from the outer corner, width and height what the frame adds.
WindowRect ClientFrame(uint32_t style);

// Applies what the window manager asked for since the last call: closed
// windows are destroyed, resized ones take their new client size.
void PumpDisplayEvents();

// Runs `draw` on the client area's pixels and shows the result; false for a
// dead window or when `draw` fails.
bool DrawIntoWindow(WindowHandle handle, const std::function<bool(DibSection&)>& draw);

}  // namespace platform
