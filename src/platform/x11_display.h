// One connection to an X server and the windows the library made on it.
//
// Every Xlib call goes through one lock, so the frame thread may draw while
// another thread creates, moves or closes windows. Nothing here reports back
// on its own: callers take the window manager's requests with TakeEvents.
// X errors on this connection are recorded, never fatal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

class DibSection;

struct NativeEvent {
  enum class Kind { CloseRequested, Destroyed, Resized };
  Kind kind;
  uint64_t window;
  int32_t width = 0;
  int32_t height = 0;
};

class X11Display {
 public:
  // Opens the server named by DISPLAY (:0 when unset); null when it cannot
  // be reached.
  static std::shared_ptr<X11Display> Open();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // A window whose client area is `client` (parent's coordinates; parent 0:
  // the screen). Top-level windows carry the title and accept the window
  // manager's close request. 0 on failure.
  uint64_t CreateWindow(uint64_t parent, const WindowRect& client, const std::string& title, bool topLevel,
                        bool visible);
  void DestroyWindow(uint64_t window);
  bool WindowExists(uint64_t window);
  uint64_t ParentOf(uint64_t window);
  void SetVisible(uint64_t window, bool visible);
  void SetTitle(uint64_t window, const std::string& title);
  void MoveResize(uint64_t window, const WindowRect& client);
  void Resize(uint64_t window, int32_t width, int32_t height);
  // Shows the bitmap (24-bit, bottom-up) at the client area's origin.
  void Present(uint64_t window, const DibSection& pixels);
  // The server's pixels of the window (0: the root window).
  bool Read(uint64_t window, WindowPixels* pixels);
  WindowRect ScreenRect();
  std::vector<NativeEvent> TakeEvents();
  bool SendCloseRequest(uint64_t window);
  // From now on every put sends the pixels over the connection.
  void StopSharingMemory();

 private:
  struct State;
  explicit X11Display(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The connection windows are made on now; null when headless.
std::shared_ptr<X11Display> CurrentX11Display();

}  // namespace platform
