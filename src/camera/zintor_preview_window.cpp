// The preview window of the camera object: making it, drawing each frame
// into it, and taking it down again. Every use of the windowing system by the
// acquisition code is in this file.
//
// The window is made and destroyed on the application's threads, the frames
// are drawn on the frame threads; both sides hold frameLock, so a window is
// never destroyed under a drawing.
#include <memory>

#include "camera/zintor.h"
#include "display/draw_preview.h"
#include "image/dib_image.h"
#include "imaging/frame_geometry.h"
#include "imaging/pixel_converters.h"

namespace {

// The image a colour mode draws from and the conversion that fills it from
// the output image; no conversion where the output image is drawn itself.
struct DrawingSource {
  CDibImage* image = nullptr;
  PixelOp convert = nullptr;
  const CDibImage* from = nullptr;
};

DrawingSource DrawingSourceOf(const CZintor& camera, int32_t colorMode) {
  switch (colorMode) {
    case 0: return {camera.image8.get(), nullptr, nullptr};
    case 1: return {camera.image8.get(), Cvt16To8Shr4, camera.image16.get()};
    case 2: return {camera.image24.get(), nullptr, nullptr};
    case 3: return {camera.image24.get(), Cvt32To24, camera.image32.get()};
    case 4: return {camera.image24.get(), Cvt48To24Shr4, camera.image48.get()};
    case 5: return {camera.image24.get(), Cvt48To24Shr4, camera.image64.get()};
    default: return {};
  }
}

}  // namespace

bool CZintor::OpenPreviewWindow() {
  const AcquisitionParams p = ReadAcquisitionParams();
  const int32_t divisor = SubSampleDivisor(p.subSampleMode);
  const display::PreviewWindowRequest request{previewParent, previewRect, p.captureWidth / divisor,
                                              p.captureHeight / divisor, reinterpret_cast<uintptr_t>(this)};
  platform::CriticalSectionGuard frame(frameLock);
  // Making a window destroys one left by an earlier start, with its class.
  return previewWindow.Create(request);
}

void CZintor::PrepareDisplayImage(int32_t colorMode) {
  platform::CriticalSectionGuard frame(frameLock);
  const platform::WindowHandle window = previewWindow.Handle();
  platform::WindowRect client;
  if (!window || !previewWindow.Context() || !platform::IsWindowVisible(window) ||
      !platform::GetClientRect(window, &client) || client.width <= 0 || client.height <= 0)
    return;
  const DrawingSource source = DrawingSourceOf(*this, colorMode);
  if (!source.image) return;
  if (!displayImage) displayImage = std::make_unique<CDibImage>();
  // A failure only means the first frame makes it.
  if (displayImage->Create(client.width, client.height, source.image->bitCount) && source.image->bitCount == 8)
    displayImage->SetPalette(kPaletteGrayRamp, nullptr, 0, 0);
}

void CZintor::DrawPreviewFrame() {
  const int32_t mode = ReadAcquisitionParams().colorMode;
  const DrawingSource source = DrawingSourceOf(*this, mode);
  if (!source.image) return;
  // Converted even when nothing is drawn, so the drawing source always holds the frame.
  if (source.convert) CDibImage::Run(source.image, source.convert, source.from, nullptr, 0, 0, nullptr, nullptr);
  if (!previewWindow.Handle()) return;
  display::DrawPreview(*source.image, mode, previewWindow.Handle(), previewWindow.Context(), displayImage);
}

void CZintor::ClosePreviewWindow() {
  platform::CriticalSectionGuard frame(frameLock);
  previewWindow.Destroy();
}
