// Test support: an application window to put preview windows in.
#pragma once

#include "platform/window.h"

// A shown top-level window larger than any frame the tests draw.
inline platform::WindowHandle CreateVisibleParent() {
  platform::WindowParams params;
  params.title = "application";
  params.style = platform::kStyleOverlappedWindow | platform::kStyleVisible;
  params.rect = platform::WindowRect{0, 0, 1200, 900};
  return platform::CreatePlatformWindow(params);
}
