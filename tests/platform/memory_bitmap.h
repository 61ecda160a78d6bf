// Test support: a 24-bit bitmap selected into a memory context, the source
// of transfers into windows.
#pragma once

#include <memory>

#include "platform/drawing_surface.h"

struct MemoryBitmap {
  std::unique_ptr<platform::DibSection> bitmap;
  std::unique_ptr<platform::DeviceContext> dc;

  // Fills pixel (x, memory row) with B, G, R = fill(x, row).
  template <typename Fill>
  MemoryBitmap(int32_t width, int32_t height, Fill fill) {
    platform::BitmapInfoHeader header;
    header.biWidth = width, header.biHeight = height, header.biPlanes = 1, header.biBitCount = 24;
    bitmap = platform::DibSection::Create(header, nullptr);
    dc = platform::DeviceContext::CreateCompatible(nullptr);
    dc->SelectBitmap(bitmap.get());
    for (int32_t row = 0; row < height; ++row)
      for (int32_t x = 0; x < width; ++x) fill(x, row, bitmap->Bits() + row * bitmap->Stride() + 3 * x);
  }
};
