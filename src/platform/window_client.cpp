/*
 * Manages client areas: their size and visibility, the pixels drawn into them, and wrappers for
 * windows of other toolkits. Drawing goes into a 24-bit surface kept with the window and is then
 * presented to the display, if there is one, so reading back needs no screen. Size and visibility
 * queries first pump the display's events, which lets closing and resizing by the user take effect
 * before the answer is given. Where the table's and a window's mutex are held together, the
 * table's is taken first.
 */
#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

// Frame of a captioned window, as the system draws it at 96 dots per inch.
constexpr int32_t kFrameBorder = 8;
constexpr int32_t kCaptionHeight = 23;
// The screen without a display.
constexpr WindowRect kHeadlessScreen{0, 0, 1920, 1080};

std::unique_ptr<DibSection> MakeSurface(int32_t width, int32_t height) {
  BitmapInfoHeader header;
  header.biWidth = width, header.biHeight = height, header.biPlanes = 1, header.biBitCount = 24;
  return DibSection::Create(header, nullptr);
}

}  // namespace

WindowRect ClientFrame(uint32_t style) {
  // The caption style is made of two bits and both must be set; either one alone gives no frame.
  if ((style & kStyleCaption) != kStyleCaption) return WindowRect{};
  // Comes to offsets 8 and 31 and additions of 16 and 39: borders on both sides, the caption only
  // at the top. A 100 x 100 client area at 0,0 thus has the outer rectangle -8,-31 with size 116 x
  // 139.
  return WindowRect{kFrameBorder, kFrameBorder + kCaptionHeight, 2 * kFrameBorder, 2 * kFrameBorder + kCaptionHeight};
}

bool AdjustWindowRect(WindowRect* client, uint32_t style) {
  if (!client) return false;
  const WindowRect frame = ClientFrame(style);
  *client = WindowRect{client->x - frame.x, client->y - frame.y, client->width + frame.width,
                       client->height + frame.height};
  return true;
}

WindowRect ScreenRect() {
  auto display = CurrentX11Display();
  return display ? display->ScreenRect() : kHeadlessScreen;
}

void PumpDisplayEvents() {
  auto display = CurrentX11Display();
  if (!display) return;
  // Taking and applying go together, so a thread that finds no events left
  // also finds the windows as the taken ones have left them.
  static std::mutex pumping;
  std::lock_guard<std::mutex> lock(pumping);
  for (const NativeEvent& event : display->TakeEvents()) {
    // Null when the window has already left the table, as with the destroy notice that follows our
    // own DestroyPlatformWindow. Such events are dropped.
    WindowHandle handle = FindNativeWindow(event.window);
    if (!handle) continue;
    if (event.kind != NativeEvent::Kind::Resized) {
      // The default answer to a close request, and what is left to do when
      // the window went with a foreign parent.
      DestroyPlatformWindow(handle);
      // DestroyPlatformWindow takes the table's and the window's mutexes itself, so this branch
      // must finish before either is held.
      continue;
    }
    auto window = FindWindow(handle);
    if (!window) continue;
    std::lock_guard<std::mutex> windowLock(window->mutex);
    // Only the window manager resizes top-level windows behind our back;
    // empty client areas are 1 x 1 on the screen.
    const bool empty = window->clientWidth == 0 || window->clientHeight == 0;
    // The 1 x 1 size reported for an empty client area is ignored, so the area stays 0 in
    // whichever dimension it was. Child windows keep the size set through MoveWindow.
    if (window->params.parent == nullptr && !(empty && event.width == 1 && event.height == 1)) {
      window->clientWidth = event.width;
      window->clientHeight = event.height;
    }
  }
}

bool GetClientRect(WindowHandle handle, WindowRect* client) {
  PumpDisplayEvents();
  auto window = FindWindow(handle);
  if (!window || !client) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  *client = WindowRect{0, 0, window->clientWidth, window->clientHeight};
  return true;
}

bool IsWindowVisible(WindowHandle handle) {
  PumpDisplayEvents();
  WindowTable& table = Windows();
  // Held for the whole walk up the parents, so the chain cannot change under it. A parent missing
  // from the table makes the window invisible.
  std::lock_guard<std::mutex> lock(table.mutex);
  if (handle == nullptr) return false;
  for (WindowHandle h = handle; h != nullptr;) {
    auto it = table.windows.find(h);
    if (it == table.windows.end()) return false;
    std::lock_guard<std::mutex> windowLock(it->second->mutex);
    if (!it->second->params.visible) return false;
    h = it->second->params.parent;
  }
  return true;
}

bool SetFocus(WindowHandle handle) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.windows.count(handle) == 0) return false;
  table.focus = handle;
  return true;
}

WindowHandle FocusWindow() {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.focus;
}

// Every drawing reaches the screen when it is made, so there is nothing left to send.
bool UpdateWindow(WindowHandle handle) { return IsLiveWindow(handle); }

std::unique_ptr<DeviceContext> GetWindowDC(WindowHandle handle) {
  auto window = FindWindow(handle);
  if (!window) return nullptr;
  {
    std::lock_guard<std::mutex> lock(window->mutex);
    // Wrapped foreign windows and message windows have no client area of ours to draw into.
    if (window->foreign || window->params.style == 0) return nullptr;
  }
  return std::unique_ptr<DeviceContext>(new DeviceContext(handle));
}

bool ReleaseWindowDC(WindowHandle handle, std::unique_ptr<DeviceContext>& context) {
  // On a mismatch the caller's pointer is left untouched and still owns the context.
  if (!context || context->Window() != handle) return false;
  context.reset();
  return true;
}

// The window's mutex is held while the callback runs, so the callback must not call functions that
// lock the same window. The size therefore cannot change between choosing the surface and showing
// it.
bool DrawIntoWindow(WindowHandle handle, const std::function<bool(DibSection&)>& draw) {
  auto window = FindWindow(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  if (window->destroyed) return false;
  const int32_t width = window->clientWidth, height = window->clientHeight;
  // Nothing to draw counts as success, and the callback is not run.
  if (width <= 0 || height <= 0) return true;
  auto& surface = window->surface;
  // A surface is made at the first drawing and replaced when the client size has changed; the
  // earlier pixels are not carried over.
  if (!surface || surface->Width() != width || surface->Height() != height) surface = MakeSurface(width, height);
  if (!surface || !draw(*surface)) return false;
  if (window->display) window->display->Present(window->nativeId, *surface);
  return true;
}

bool ReadWindowPixels(WindowHandle handle, WindowPixels* pixels) {
  auto window = FindWindow(handle);
  if (!window || !pixels) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  pixels->width = window->clientWidth;
  pixels->height = window->clientHeight;
  // Filling with zeros first makes everything the surface does not cover black.
  pixels->bgr.assign(static_cast<size_t>(pixels->width) * pixels->height * 3, 0);
  const DibSection* surface = window->surface.get();
  if (!surface) return true;
  // A window resized since it was last drawn shows its old pixels where they overlap.
  const int32_t w = std::min(pixels->width, surface->Width()), h = std::min(pixels->height, surface->Height());
  for (int32_t y = 0; y < h; ++y) {
    // The surface stores its bottom row first, so displayed row 0 of a surface 10 high comes from
    // stored row 9. Copying row by row also leaves out the stride's padding.
    const uint8_t* row = surface->Bits() + static_cast<ptrdiff_t>(surface->Height() - 1 - y) * surface->Stride();
    std::memcpy(pixels->bgr.data() + static_cast<size_t>(y) * pixels->width * 3, row, static_cast<size_t>(w) * 3);
  }
  return true;
}

WindowHandle WrapNativeWindow(uint64_t nativeId) {
  if (nativeId == 0) return nullptr;
  auto display = CurrentX11Display();
  if (display && !display->WindowExists(nativeId)) return nullptr;
  auto window = std::make_shared<Window>();
  window->foreign = true;
  window->nativeId = nativeId;
  window->display = std::move(display);
  // IsWindowVisible walks through parents, so a wrapper must count as shown for its children to be
  // visible.
  window->params.visible = true;
  window->params.style = kStyleVisible;
  return AddWindow(std::move(window));
}

uint64_t NativeWindowId(WindowHandle handle) {
  auto window = FindWindow(handle);
  if (!window) return 0;
  std::lock_guard<std::mutex> lock(window->mutex);
  return window->display ? window->nativeId : 0;
}

bool ReadScreenPixelsForTesting(WindowHandle handle, WindowPixels* pixels) {
  if (!pixels) return false;
  if (handle == nullptr) {
    auto display = CurrentX11Display();
    // Id 0 makes Read take the root window, that is, the whole screen.
    return display && display->Read(0, pixels);
  }
  auto window = FindWindow(handle);
  if (!window) return false;
  std::shared_ptr<X11Display> display;
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(window->mutex);
    // The display reference is copied so that the slow read runs without the window's mutex, while
    // the connection stays open.
    display = window->display, id = window->nativeId;
  }
  return display && display->Read(id, pixels);
}

bool ResizeOnScreenForTesting(WindowHandle handle, int32_t width, int32_t height) {
  auto window = FindWindow(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  if (!window->display) return false;
  // Leaves clientWidth and clientHeight alone; they follow when PumpDisplayEvents takes the
  // resulting resize event.
  window->display->Resize(window->nativeId, width, height);
  return true;
}

bool SendCloseRequestForTesting(WindowHandle handle) {
  auto window = FindWindow(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  return window->display && window->display->SendCloseRequest(window->nativeId);
}

}  // namespace platform
