// Which display windows go on, chosen once; and the screen's test hooks.
#include <memory>
#include <mutex>
#include <string>

#include "platform/environment.h"
#include "platform/screen.h"
#include "platform/x11_display.h"

namespace platform {
namespace {

// chosen tells a display not yet looked for from one that was looked for and not found, since
// display is null in both cases. mutex guards the two.
struct DisplayChoice {
  std::mutex mutex;
  bool chosen = false;
  std::shared_ptr<X11Display> display;
};

// Kept to the end of the process, like the connection in it: windows
// destroyed during exit still use it.
DisplayChoice& Choice() {
  static auto* choice = new DisplayChoice();
  return *choice;
}

// Unlike DisplayPresent, this ignores WAYLAND_DISPLAY: with only that set and nothing forced,
// these windows stay headless.
bool WantX11() {
  const std::string forced = GetEnvironment("ZINTOR_DISPLAY");
  if (forced == "x11") return true;
  if (forced == "headless") return false;
  return !GetEnvironment("DISPLAY").empty();
}

}  // namespace

// The first caller opens the connection under the lock while others wait. A failed open is kept as
// null and not retried. Callers get their own shared_ptr, which stays valid if
// SelectDisplayForTesting replaces the display meanwhile.
std::shared_ptr<X11Display> CurrentX11Display() {
  DisplayChoice& choice = Choice();
  std::lock_guard<std::mutex> lock(choice.mutex);
  if (!choice.chosen) {
    choice.chosen = true;
    if (WantX11()) choice.display = X11Display::Open();
  }
  return choice.display;
}

DisplayKind ActiveDisplayKind() { return CurrentX11Display() ? DisplayKind::X11 : DisplayKind::Headless; }

bool SelectDisplayForTesting(DisplayKind kind) {
  DisplayChoice& choice = Choice();
  std::lock_guard<std::mutex> lock(choice.mutex);
  choice.chosen = true;
  choice.display.reset();
  if (kind == DisplayKind::X11) choice.display = X11Display::Open();
  // Asking for X11 when it cannot be opened returns false and leaves the headless choice in force;
  // asking for Headless returns true.
  return (kind == DisplayKind::X11) == (choice.display != nullptr);
}

bool StopSharingMemoryForTesting() {
  auto display = CurrentX11Display();
  if (display) display->StopSharingMemory();
  return display != nullptr;
}

uint64_t CreateForeignWindowForTesting(int32_t width, int32_t height) {
  auto display = CurrentX11Display();
  // Zero stands for no window when headless.
  return display ? display->CreateWindow(0, WindowRect{0, 0, width, height}, std::string(), false, true) : 0;
}

bool DestroyForeignWindowForTesting(uint64_t nativeId) {
  auto display = CurrentX11Display();
  if (!display || !display->WindowExists(nativeId)) return false;
  display->DestroyWindow(nativeId);
  return true;
}

bool NativeWindowExistsForTesting(uint64_t nativeId) {
  auto display = CurrentX11Display();
  return display && display->WindowExists(nativeId);
}

uint64_t NativeParentForTesting(uint64_t nativeId) {
  auto display = CurrentX11Display();
  return display ? display->ParentOf(nativeId) : 0;
}

}  // namespace platform
