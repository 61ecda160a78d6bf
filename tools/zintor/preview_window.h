// The program's own top-level X11 window for the live preview. The SDK draws
// into a child of it (through ZintorHost_WrapNativeWindow), and the window
// tells when the user closed it or pressed q, which the SDK's own preview
// window cannot report.
#pragma once

#include <cstdint>
#include <memory>

#include "zintor/ZintorHost.h"

namespace zintor_cli {

class PreviewWindow {
 public:
  // Whether preview windows belong on an X server: DISPLAY, unless
  // ZINTOR_DISPLAY says headless or x11, as for the SDK's own windows.
  static bool DisplayWanted();
  // Null when no X server can be reached; the preview then runs without a window.
  static std::unique_ptr<PreviewWindow> Open(int32_t width, int32_t height);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // The parent window to hand to Zintor_SetPreviewWindow.
  ZintorWindow parent() const { return parent_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // True once the window was closed or q was pressed in it.
  bool CloseRequested();

 private:
  struct X11;
  PreviewWindow(std::unique_ptr<X11> x11, int32_t width, int32_t height);

  std::unique_ptr<X11> x11_;
  ZintorWindow parent_ = nullptr;
  int32_t width_;
  int32_t height_;
  bool closed_ = false;
};

}  // namespace zintor_cli
