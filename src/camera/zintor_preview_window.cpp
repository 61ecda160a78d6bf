// The preview window of the camera object: making it, the frame's drawing
// source, and taking it down again. Every use of the windowing system by the
// acquisition code is in this file.
#include <cstdio>
#include <cstdlib>

#include "camera/zintor.h"
#include "image/dib_image.h"
#include "imaging/frame_geometry.h"
#include "imaging/pixel_converters.h"
#include "platform/tick.h"
#include "platform/window.h"

namespace {

constexpr const char* kChildTitle = "ActiveMovie Window";
constexpr const char* kTopLevelTitle = "Active Window";
constexpr uint32_t kClassNameSalt = 32768;

}  // namespace

bool CZintor::OpenPreviewWindow() {
  // A window left by an earlier start would be lost with its class.
  ClosePreviewWindow();
  const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  const uint32_t salt = platform::TickCount() + static_cast<uint32_t>(std::rand()) % kClassNameSalt;
  std::snprintf(windowClassName, sizeof windowClassName, "VideoRenderer_%08x_%08x", self, salt);
  if (!platform::RegisterWindowClass(windowClassName)) {
    windowClassName[0] = '\0';
    return false;
  }
  platform::WindowParams params;
  params.className = windowClassName;
  params.visible = true;
  if (previewParent != nullptr) {
    params.title = kChildTitle;
    params.parent = previewParent;
    params.rect = previewRect;
  } else {
    // A top-level window's client area is the frame.
    const AcquisitionParams p = ReadAcquisitionParams();
    const int32_t d = SubSampleDivisor(p.subSampleMode);
    params.title = kTopLevelTitle;
    params.rect = platform::WindowRect{0, 0, p.captureWidth / d, p.captureHeight / d};
  }
  previewWindow = platform::CreatePlatformWindow(params);
  return previewWindow != nullptr;
}

void CZintor::DrawPreviewFrame() {
  // The drawing source of the colour mode, converted even when nothing is drawn.
  struct Conversion {
    CDibImage* to;
    PixelOp op;
    const CDibImage* from;
  };
  Conversion c{nullptr, nullptr, nullptr};
  switch (ReadAcquisitionParams().colorMode) {
    case 1: c = {image8.get(), Cvt16To8Shr4, image16.get()}; break;
    case 3: c = {image24.get(), Cvt32To24, image32.get()}; break;
    case 4: c = {image24.get(), Cvt48To24Shr4, image48.get()}; break;
    case 5: c = {image24.get(), Cvt48To24Shr4, image64.get()}; break;
    default: return;
  }
  CDibImage::Run(c.to, c.op, c.from, nullptr, 0, 0, nullptr, nullptr);
}

void CZintor::ClosePreviewWindow() {
  previewDC = nullptr;
  if (previewWindow != nullptr) platform::DestroyPlatformWindow(previewWindow);
  previewWindow = nullptr;
  if (windowClassName[0] != '\0') platform::UnregisterWindowClass(windowClassName);
  windowClassName[0] = '\0';
}
