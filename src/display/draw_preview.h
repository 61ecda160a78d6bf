// Drawing a processed frame into the preview window.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_image.h"
#include "platform/drawing_surface.h"
#include "platform/window.h"

namespace display {

// Draws `source` (the first sensor row in memory row 0) into the window's
// client area with the first sensor row at the top. The caller converts
// first, over whole images: colour modes 0 and 1 draw an 8-bit image (mode 1
// after Cvt16To8Shr4), modes 2..5 a 24-bit one (3 after Cvt32To24, 4 and 5
// after Cvt48To24Shr4).
//
// Returns 0 for a hidden or dead window (leaving `displayImage` alone) and
// 1 when there is no context or the client area is empty. A client area of
// the source's size takes one mirrored copy, except in mode 1; any other
// size, and mode 1, scale through `displayImage`, which is made again at
// the client size and depth when it does not have them. Otherwise returns
// the copy's result, 0 too when the source's depth does not suit the mode.
int32_t DrawPreview(const CDibImage& source, int32_t colorMode, platform::WindowHandle window,
                    platform::DeviceContext* context, std::unique_ptr<CDibImage>& displayImage);

// Nearest-neighbour scaling with the source rows reversed, for
// CDibImage::RunScaled: one byte per pixel (8) or B,G,R (24). 0 when the
// pixel sizes are not those or a rectangle is empty.
int32_t ScaleNearest8(uint8_t* dst, const uint8_t* src, const DibRect* dstRect, const DibRect* srcRect,
                      uint64_t dstSize, uint64_t srcSize, uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel,
                      int32_t dstStride, int32_t srcStride, void* param1, void* param2);
int32_t ScaleNearest24(uint8_t* dst, const uint8_t* src, const DibRect* dstRect, const DibRect* srcRect,
                       uint64_t dstSize, uint64_t srcSize, uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel,
                       int32_t dstStride, int32_t srcStride, void* param1, void* param2);

}  // namespace display
