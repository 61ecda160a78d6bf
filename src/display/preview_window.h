// The window a preview is drawn into: a child of an application window, or
// a top-level window of its own centred on the screen.
//
// The acquisition code makes one when preview starts and destroys it when
// preview stops:
//
//   display::PreviewWindow preview;
//   if (!preview.Create({parent, rect, frameWidth, frameHeight, ownerId})) -> error
//   display::DrawPreview(source, mode, preview.Handle(), preview.Context(), displayImage);
//   preview.Destroy();
//
// Each window registers a class of its own, named after its owner, so two
// cameras previewing at once never share one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drawing_surface.h"
#include "platform/window.h"

namespace display {

inline constexpr char kPreviewClassFormat[] = "VideoRenderer_%08x_%08x";
inline constexpr char kChildPreviewTitle[] = "ActiveMovie Window";
inline constexpr char kTopLevelPreviewTitle[] = "Active Window";
inline constexpr int32_t kPreviewChildId = 6540;
inline constexpr uint32_t kChildPreviewStyle =
    platform::kStyleChild | platform::kStyleVisible | platform::kStyleClipChildren;
inline constexpr uint32_t kTopLevelPreviewStyle = platform::kStyleOverlappedWindow | platform::kStyleVisible |
                                                  platform::kStyleClipSiblings | platform::kStyleClipChildren;

struct PreviewWindowRequest {
  // The application's window to sit in; null for a top-level window. Only
  // a shown parent (a wrapped toolkit window, or a window with the visible
  // style) makes the preview visible: inside a message window nothing is
  // ever drawn.
  platform::WindowHandle parent = nullptr;
  // A child's placement in its parent. A top-level window is refused when
  // all four numbers are 0 and otherwise ignores them.
  platform::WindowRect rect;
  // Client size of a top-level window: the frame size, that is the capture
  // window divided by the sub-sampling divisor.
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  // Identity of the owner (the camera object's address); its low 32 bits
  // go into the class name.
  uint64_t ownerId = 0;
};

class PreviewWindow {
 public:
  PreviewWindow() = default;
  ~PreviewWindow() { Destroy(); }
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Registers the class, makes, focuses and shows the window and takes its
  // drawing context. False, leaving nothing behind, when registration,
  // creation, the context or the update fails, or for a top-level window
  // asked for with an all-zero rectangle. A window made earlier is
  // destroyed first.
  bool Create(const PreviewWindowRequest& request);
  // Releases the context, destroys the window and unregisters its class.
  // Call it while no DrawPreview uses the context (frame thread stopped or
  // the frame lock held). Safe when there is no window, or when the user
  // has closed it already.
  void Destroy();

  platform::WindowHandle Handle() const { return window_; }
  platform::DeviceContext* Context() const { return context_.get(); }
  // Empty when there is no window.
  const std::string& ClassName() const { return className_; }

 private:
  platform::WindowHandle MakeWindow(const PreviewWindowRequest& request) const;

  platform::WindowHandle window_ = nullptr;
  std::unique_ptr<platform::DeviceContext> context_;
  std::string className_;
};

}  // namespace display
