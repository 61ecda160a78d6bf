#include "platform/window.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/event.h"

namespace platform {
namespace {

struct Window {
  WindowParams params;
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<WindowMessage> queue;
  bool destroyed = false;
};

struct WindowTable {
  std::mutex mutex;
  std::map<WindowHandle, std::shared_ptr<Window>> windows;
  std::set<std::string> classes;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

std::shared_ptr<Window> Find(WindowHandle handle) {
  if (handle == nullptr) return nullptr;
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(handle);
  return it == table.windows.end() ? nullptr : it->second;
}

}  // namespace

WindowHandle CreateMessageWindow() { return CreatePlatformWindow(WindowParams{}); }

WindowHandle CreatePlatformWindow(const WindowParams& params) {
  auto window = std::make_shared<Window>();
  window->params = params;
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  WindowHandle handle = window.get();
  table.windows.emplace(handle, std::move(window));
  return handle;
}

bool DestroyPlatformWindow(WindowHandle handle) {
  std::shared_ptr<Window> window;
  {
    WindowTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(handle);
    if (it == table.windows.end()) return false;
    window = std::move(it->second);
    table.windows.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(window->mutex);
    window->destroyed = true;
    window->queue.clear();
  }
  window->posted.notify_all();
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
  auto ready = [&] { return window->destroyed || !window->queue.empty(); };
  if (timeoutMs == kWaitInfinite)
    window->posted.wait(lock, ready);
  else
    window->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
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
  return true;
}

bool MoveWindow(WindowHandle handle, const WindowRect& rect) {
  auto window = Find(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  window->params.rect = rect;
  return true;
}

bool ShowWindow(WindowHandle handle, bool visible) {
  auto window = Find(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->mutex);
  window->params.visible = visible;
  return true;
}

bool RegisterWindowClass(const std::string& className) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return !className.empty() && table.classes.insert(className).second;
}

bool UnregisterWindowClass(const std::string& className) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.classes.erase(className) == 1;
}

bool IsWindowClassRegistered(const std::string& className) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.classes.count(className) == 1;
}

}  // namespace platform
