/*
 * Keeps the process-wide table of windows and carries out creation, destruction, message passing
 * and changes of placement, title and visibility. An operation on a window looks its handle up
 * under the table's mutex, then works on the shared Window under that window's own mutex. Since a
 * window can be destroyed between those two steps, the message functions test its destroyed flag
 * again. When a window also exists on the screen, changes are recorded in its parameters and then
 * forwarded to the display.
 */
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/event.h"
#include "platform/window_internal.h"

namespace platform {

WindowTable& Windows() {
  static WindowTable table;
  return table;
}

// The returned shared pointer keeps the Window object alive after the table lock is released, even
// if another thread destroys the window meanwhile.
std::shared_ptr<Window> FindWindow(WindowHandle handle) {
  if (handle == nullptr) return nullptr;
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(handle);
  return it == table.windows.end() ? nullptr : it->second;
}

WindowHandle AddWindow(std::shared_ptr<Window> window) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Handles are never reused, so one kept past its window's end (a window
  // the user closed) can never reach a newer window.
  table.lastHandle += kHandleStep;
  WindowHandle handle = reinterpret_cast<WindowHandle>(table.lastHandle);
  table.windows.emplace(handle, std::move(window));
  return handle;
}

// Foreign wrappers are skipped, so an event for a window of another toolkit is not applied to its
// wrapper. The scan reads nativeId without the window's mutex, which works because the id is set
// before the window enters the table.
WindowHandle FindNativeWindow(uint64_t nativeId) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const auto& [handle, window] : table.windows)
    if (window->nativeId == nativeId && !window->foreign) return handle;
  return nullptr;
}

namespace {

std::shared_ptr<Window> Find(WindowHandle handle) { return FindWindow(handle); }

// Puts the window on the screen when there is one and its parent is there too.
void MakeNativeWindow(Window& window, const std::shared_ptr<Window>& parent) {
  // Runs before the window is added to the table, so its fields need no lock; only the parent can
  // be in use by other threads.
  std::shared_ptr<X11Display> display;
  uint64_t parentId = 0;
  if (parent) {
    std::lock_guard<std::mutex> lock(parent->mutex);
    display = parent->display, parentId = parent->nativeId;
    // A child of a parent that has no window on the screen stays off the screen as well, rather
    // than turning into a top-level window.
    if (parentId == 0) return;
  } else {
    display = CurrentX11Display();
  }
  if (!display) return;
  const WindowParams& p = window.params;
  const WindowRect frame = ClientFrame(p.style);
  // The rectangle in the parameters is the outer one, but the display gets only the client area,
  // so the frame's offset is added to the position.
  const WindowRect client{p.rect.x + frame.x, p.rect.y + frame.y, window.clientWidth, window.clientHeight};
  window.nativeId = display->CreateWindow(parentId, client, p.title, !parent, p.visible);
  if (window.nativeId) window.display = std::move(display);
}

// The window and, after it, everything inside it.
std::vector<WindowHandle> WithDescendants(const WindowTable& table, WindowHandle root) {
  // The list grows while it is being walked, level by level, so a parent comes before its
  // children. The caller must hold the table's mutex.
  std::vector<WindowHandle> found{root};
  for (size_t i = 0; i < found.size(); ++i)
    for (const auto& [handle, window] : table.windows)
      if (window->params.parent == found[i]) found.push_back(handle);
  return found;
}

}  // namespace

WindowHandle CreateMessageWindow() { return CreatePlatformWindow(WindowParams{}); }

WindowHandle CreatePlatformWindow(const WindowParams& params) {
  std::shared_ptr<Window> parent;
  // A parent that was named but is no longer live fails the creation; a null parent means a
  // top-level window.
  if (params.parent != nullptr && !(parent = Find(params.parent))) return nullptr;
  auto window = std::make_shared<Window>();
  window->params = params;
  if (params.style & kStyleVisible) window->params.visible = true;
  const WindowRect frame = ClientFrame(params.style);
  // An outer size smaller than the frame gives an empty client area, not a negative one.
  window->clientWidth = std::max(0, params.rect.width - frame.width);
  window->clientHeight = std::max(0, params.rect.height - frame.height);
  // Style 0 marks a message window, which gets no window on the screen. If creation on the screen
  // fails, the window is still added and works without one.
  if (params.style != 0) MakeNativeWindow(*window, parent);
  return AddWindow(std::move(window));
}

bool DestroyPlatformWindow(WindowHandle handle) {
  // Holds the windows after they have left the table, so their teardown runs without the table's
  // mutex while new lookups already fail.
  std::vector<std::shared_ptr<Window>> doomed;
  {
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.windows.count(handle) == 0) return false;
    for (WindowHandle h : WithDescendants(table, handle)) {
      auto it = table.windows.find(h);
      doomed.push_back(std::move(it->second));
      table.windows.erase(it);
      // Focus is dropped when any window of the tree had it, so it never names a handle removed
      // here.
      if (table.focus == h) table.focus = nullptr;
    }
  }
  // Innermost first, so no window outlives what it sits in on the screen.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    Window& window = **it;
    {
      std::lock_guard<std::mutex> lock(window.mutex);
      // Set under the window's mutex for threads that found the window before it left the table: a
      // waiting reader wakes and returns false, and a late post is refused.
      window.destroyed = true;
      window.queue.clear();
      window.surface.reset();
      // A foreign window belongs to its own toolkit, so only our reference to the display is
      // dropped.
      if (window.display && !window.foreign) window.display->DestroyWindow(window.nativeId);
      window.display.reset();
    }
    // Wakes every waiting reader, since none of them will get another message.
    window.posted.notify_all();
  }
  return true;
}

bool IsLiveWindow(WindowHandle handle) { return Find(handle) != nullptr; }

bool PostWindowMessage(WindowHandle handle, uint32_t message, uint64_t wParam, int64_t lParam) {
  auto window = Find(handle);
  if (!window) return false;
  {
    std::lock_guard<std::mutex> lock(window->mutex);
    if (window->destroyed || window->queue.size() >= kMaxQueuedMessages) return false;
    window->queue.push_back(WindowMessage{message, wParam, lParam});
  }
  window->posted.notify_one();
  return true;
}

bool GetWindowMessage(WindowHandle handle, WindowMessage* message, uint32_t timeoutMs) {
  auto window = Find(handle);
  if (!window || message == nullptr) return false;
  std::unique_lock<std::mutex> lock(window->mutex);
  // Destruction counts as ready, or an infinite wait on a destroyed window would not end.
  auto ready = [&] { return window->destroyed || !window->queue.empty(); };
  if (timeoutMs == kWaitInfinite)
    window->posted.wait(lock, ready);
  else
    window->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  // Reached with an empty queue after a timeout. A timeout of 0 comes here at once if nothing is
  // queued.
  if (window->destroyed || window->queue.empty()) return false;
  *message = window->queue.front();
  window->queue.pop_front();
  return true;
}

int PendingWindowMessages(WindowHandle handle) {
  auto window = Find(handle);
  if (!window) return 0;
  std::lock_guard<std::mutex> lock(window->mutex);
  return static_cast<int>(window->queue.size());
}

bool GetWindowParams(WindowHandle handle, WindowParams* params) {
  auto window = Find(handle);
  if (!window || params == nullptr) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  *params = window->params;
  return true;
}

bool SetWindowTitle(WindowHandle handle, const std::string& title) {
  auto window = Find(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  window->params.title = title;
  if (window->display && !window->foreign) window->display->SetTitle(window->nativeId, title);
  return true;
}

bool MoveWindow(WindowHandle handle, const WindowRect& rect) {
  auto window = Find(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  // The outer rectangle is stored as given, while the client size loses the frame: with a caption,
  // 116 x 139 outside leaves 100 x 100 inside.
  window->params.rect = rect;
  const WindowRect frame = ClientFrame(window->params.style);
  window->clientWidth = std::max(0, rect.width - frame.width);
  window->clientHeight = std::max(0, rect.height - frame.height);
  if (window->display && !window->foreign)
    window->display->MoveResize(window->nativeId, WindowRect{rect.x + frame.x, rect.y + frame.y, window->clientWidth,
                                                             window->clientHeight});
  return true;
}

bool ShowWindow(WindowHandle handle, bool visible) {
  auto window = Find(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  window->params.visible = visible;
  // The style bit and the visible flag are kept in step, because callers can read both through
  // GetWindowParams.
  window->params.style = visible ? window->params.style | kStyleVisible : window->params.style & ~kStyleVisible;
  if (window->display && !window->foreign) window->display->SetVisible(window->nativeId, visible);
  return true;
}

bool RegisterWindowClass(const std::string& className) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The insertion result tells a new name from a registered one; an empty name is refused before
  // the set is touched.
  return !className.empty() && table.classes.insert(className).second;
}

bool UnregisterWindowClass(const std::string& className) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.classes.erase(className) == 1;
}

bool IsWindowClassRegistered(const std::string& className) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.classes.count(className) == 1;
}

}  // namespace platform
