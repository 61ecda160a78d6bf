/*
 * Draws a camera image into a window's client area, upright and scaled to fit. DrawPreview copies
 * the source straight to the screen when the sizes match, and otherwise scales it into
 * displayImage, which the caller keeps between calls so that it is rebuilt just when size or depth
 * changes. Both ways reverse the row order. The scaling takes the nearest source pixel and has one
 * instance for 8-bit and one for 24-bit pixels.
 */
#include "display/draw_preview.h"

#include <algorithm>
#include <cstring>

namespace display {
namespace {

// Colour mode 1 (16-bit output) is drawn from its 8-bit conversion, which
// always goes through displayImage.
constexpr int32_t kColorMode16 = 1;

// Columns whose source offsets are worked out together.
constexpr int32_t kColumnBand = 1024;

// Modes up to 1 are drawn with 8 bits per pixel, the others with 24.
int32_t DrawnBitCount(int32_t colorMode) { return colorMode <= kColorMode16 ? 8 : 24; }

template <int kBytes>
int32_t ScaleNearest(uint8_t* dst, const uint8_t* src, const DibRect* dstRect, const DibRect* srcRect,
                     uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel, int32_t dstStride, int32_t srcStride) {
  // The pixel size is fixed at compile time, so a caller with another depth is turned away here
  // before a pixel is copied.
  if (!dst || !src || !dstRect || !srcRect || dstBytesPerPixel != kBytes || srcBytesPerPixel != kBytes) return 0;
  const int32_t dw = dstRect->Width(), dh = dstRect->Height();
  const int32_t sw = srcRect->Width(), sh = srcRect->Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  // Source pixels per drawn pixel: 640 columns shown in 320 give 2.0, so column 5 reads source
  // column 10.
  const float sx = static_cast<float>(sw) / static_cast<float>(dw);
  const float sy = static_cast<float>(sh) / static_cast<float>(dh);
  // Every row samples the same columns: work in column bands whose source
  // offsets are worked out once, on the stack, then copied row by row.
  int32_t offsets[kColumnBand];
  for (int32_t band = 0; band < dw; band += kColumnBand) {
    // The last band may be narrower: a width of 2500 gives bands of 1024, 1024 and 452.
    const int32_t n = std::min(kColumnBand, dw - band);
    // The clamp keeps a product that float rounding carries up to sw inside the source row.
    for (int32_t j = 0; j < n; ++j)
      offsets[j] = std::clamp(static_cast<int32_t>(static_cast<float>(band + j) * sx), 0, sw - 1) * kBytes;
    // Starts afresh with every band, because the remembered row covers the columns of one band.
    const uint8_t* previousRow = nullptr;
    int32_t previousK = -1;
    for (int32_t i = 0; i < dh; ++i) {
      // With 480 source rows drawn on 960, sy is 0.5 and rows 0 and 1 both give k = 0, so the
      // second is copied from the first.
      const int32_t k = std::clamp(static_cast<int32_t>(static_cast<float>(i) * sy), 0, sh - 1);
      uint8_t* dstRow = dst + static_cast<ptrdiff_t>(dstRect->top + i) * dstStride +
                        static_cast<ptrdiff_t>(dstRect->left + band) * kBytes;
      // Enlarged frames repeat source rows; the row just made is the same.
      if (k == previousK) {
        std::memcpy(dstRow, previousRow, static_cast<size_t>(n) * kBytes);
        continue;
      }
      // Reversed rows bring the first sensor row to the top of the display.
      const uint8_t* srcRow = src + static_cast<ptrdiff_t>(srcRect->bottom - 1 - k) * srcStride +
                              static_cast<ptrdiff_t>(srcRect->left) * kBytes;
      for (int32_t j = 0; j < n; ++j) std::memcpy(dstRow + j * kBytes, srcRow + offsets[j], kBytes);
      previousRow = dstRow, previousK = k;
    }
  }
  return 1;
}

// A missing or empty image has no size, so the caller creates one.
bool HasSize(const CDibImage* image, int32_t width, int32_t height, int32_t bitCount) {
  return image && !image->Empty() && image->width == width && image->height == height && image->bitCount == bitCount;
}

}  // namespace

// The unnamed parameters are there to fit the ScaleOp signature that DrawPreview passes to
// RunScaled.
int32_t ScaleNearest8(uint8_t* dst, const uint8_t* src, const DibRect* dstRect, const DibRect* srcRect, uint64_t,
                      uint64_t, uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel, int32_t dstStride,
                      int32_t srcStride, void*, void*) {
  return ScaleNearest<1>(dst, src, dstRect, srcRect, dstBytesPerPixel, srcBytesPerPixel, dstStride, srcStride);
}

int32_t ScaleNearest24(uint8_t* dst, const uint8_t* src, const DibRect* dstRect, const DibRect* srcRect, uint64_t,
                       uint64_t, uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel, int32_t dstStride,
                       int32_t srcStride, void*, void*) {
  return ScaleNearest<3>(dst, src, dstRect, srcRect, dstBytesPerPixel, srcBytesPerPixel, dstStride, srcStride);
}

int32_t DrawPreview(const CDibImage& source, int32_t colorMode, platform::WindowHandle window,
                    platform::DeviceContext* context, std::unique_ptr<CDibImage>& displayImage) {
  platform::WindowRect client;
  const bool hasClient = platform::GetClientRect(window, &client);
  if (!hasClient || !platform::IsWindowVisible(window)) return 0;
  // A client area without extent, or no context, leaves nothing to draw and counts as success,
  // unlike a hidden window above.
  if (client.width <= 0 || client.height <= 0 || !context) return 1;
  const int32_t bitCount = DrawnBitCount(colorMode);
  if (source.bitCount != bitCount || !source.memDC) return 0;

  // Starting at source.height with a negative height makes StretchBlt read the rows in reverse,
  // matching what the scaler does.
  if (client.width == source.width && client.height == source.height && colorMode != kColorMode16)
    return platform::StretchBlt(context, 0, 0, client.width, client.height, source.memDC.get(), 0, source.height,
                                source.width, -source.height)
               ? 1
               : 0;

  // A colour-mode change at the same client size needs another depth too.
  if (!HasSize(displayImage.get(), client.width, client.height, bitCount)) {
    if (!displayImage) displayImage = std::make_unique<CDibImage>();
    // The object is reused, so the old bitmap is released before one of the new size is made.
    displayImage->Release();
    if (!displayImage->Create(client.width, client.height, bitCount)) return 0;
    // 8-bit pixels are palette indices, so a new bitmap needs the gray ramp before it can show
    // gray values.
    if (bitCount == 8) displayImage->SetPalette(kPaletteGrayRamp, nullptr, 0, 0);
  }
  const ScaleOp scale = bitCount == 8 ? ScaleNearest8 : ScaleNearest24;
  if (!CDibImage::RunScaled(displayImage.get(), scale, &source, nullptr, nullptr, nullptr, nullptr)) return 0;
  // The scaler has already reversed the rows, so a plain copy is enough.
  return platform::BitBlt(context, 0, 0, client.width, client.height, displayImage->memDC.get(), 0, 0) ? 1 : 0;
}

}  // namespace display
