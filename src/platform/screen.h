// Which display windows appear on, and test hooks that look at the screen.
//
// The display is chosen once, at first use: ZINTOR_DISPLAY=x11 or headless,
// otherwise X11 when DISPLAY is set. X11 means the server DISPLAY names, or
// :0 without it; when that server cannot be reached the windows stay headless.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {

enum class DisplayKind { Headless, X11 };

DisplayKind ActiveDisplayKind();

// Test hooks, for use while no window is on the screen.
// Chooses the display again (X11: the server DISPLAY names); false when the
// X server cannot be opened, which leaves the windows headless.
bool SelectDisplayForTesting(DisplayKind kind);
// Sends pixels with plain puts from now on, as for a server that cannot
// share memory; false without a display.
bool StopSharingMemoryForTesting();
// The X server's pixels of the window's client area (null: the whole screen);
// false without a display or when the window is not on the screen.
bool ReadScreenPixelsForTesting(WindowHandle window, WindowPixels* pixels);
// Resizes the window on the screen behind the platform's back, the way a
// user dragging its frame does.
bool ResizeOnScreenForTesting(WindowHandle window, int32_t width, int32_t height);
// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
bool SendCloseRequestForTesting(WindowHandle window);
// A window on the screen that no platform window stands for, as another
// toolkit would make it; 0 without a display.
uint64_t CreateForeignWindowForTesting(int32_t width, int32_t height);
bool DestroyForeignWindowForTesting(uint64_t nativeId);
bool NativeWindowExistsForTesting(uint64_t nativeId);
// The parent of a window on the screen; 0 when unknown.
uint64_t NativeParentForTesting(uint64_t nativeId);

}  // namespace platform
