/*
 * Creates and tears down one native window together with its window class and drawing context. The
 * three members record what exists: a non-empty class name means a registered class, and the
 * handle and context are null until obtained. Creation runs in the order class, window, context,
 * and a failure once the class is registered goes through Destroy, which undoes just the parts
 * those members show.
 */
#include "display/preview_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/tick.h"

namespace display {
namespace {

std::string ClassNameFor(uint64_t ownerId) {
  // Tick plus a C-library random number, as 32 bits: a second window of the
  // same owner gets another name.
  const uint32_t salt = platform::TickCount() + static_cast<uint32_t>(std::rand() & 0x7FFF);
  // The name takes 14 + 8 + 1 + 8 = 31 characters plus the terminator, so 64 bytes hold it.
  char name[64];
  std::snprintf(name, sizeof(name), kPreviewClassFormat, static_cast<uint32_t>(ownerId), salt);
  return name;
}

bool AllZero(const platform::WindowRect& r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

}  // namespace

platform::WindowHandle PreviewWindow::MakeWindow(const PreviewWindowRequest& request) const {
  platform::WindowParams params;
  params.className = className_;
  if (request.parent) {
    params.title = kChildPreviewTitle;
    params.parent = request.parent;
    params.rect = request.rect;
    params.style = kChildPreviewStyle;
    params.childId = kPreviewChildId;
    return platform::CreatePlatformWindow(params);
  }
  // Starts as the wanted client area and is enlarged by the frame and caption, so the drawable
  // part keeps the frame size. Centring then uses the enlarged size: 1296 x 760 on a 1920 x 1080
  // screen goes to (312, 160). A window larger than the screen starts at 0, which keeps its top
  // left corner visible.
  platform::WindowRect outer{0, 0, request.frameWidth, request.frameHeight};
  if (!platform::AdjustWindowRect(&outer, kTopLevelPreviewStyle)) return nullptr;
  const platform::WindowRect screen = platform::ScreenRect();
  params.title = kTopLevelPreviewTitle;
  params.rect = platform::WindowRect{std::max(0, (screen.width - outer.width) / 2),
                                     std::max(0, (screen.height - outer.height) / 2), outer.width, outer.height};
  params.style = kTopLevelPreviewStyle;
  return platform::CreatePlatformWindow(params);
}

bool PreviewWindow::Create(const PreviewWindowRequest& request) {
  Destroy();
  if (!request.parent && AllZero(request.rect)) return false;
  className_ = ClassNameFor(request.ownerId);
  if (!platform::RegisterWindowClass(className_)) {
    // Destroy takes a non-empty name as a registered class, so a name that failed to register must
    // not stay.
    className_.clear();
    return false;
  }
  window_ = MakeWindow(request);
  if (window_) {
    platform::SetFocus(window_);
    platform::ShowWindow(window_, true);
    context_ = platform::GetWindowDC(window_);
  }
  if (!window_ || !platform::UpdateWindow(window_) || !context_) {
    Destroy();
    return false;
  }
  return true;
}

void PreviewWindow::Destroy() {
  // The release needs the window handle, so it comes before the window goes; the class comes last
  // because a class with a live window cannot be unregistered.
  if (context_) platform::ReleaseWindowDC(window_, context_);
  context_.reset();
  // Gone already when the user closed it; destroying it again is harmless.
  if (window_) platform::DestroyPlatformWindow(window_);
  window_ = nullptr;
  if (!className_.empty()) platform::UnregisterWindowClass(className_);
  className_.clear();
}

}  // namespace display
