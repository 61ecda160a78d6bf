// Test support: frames to draw, a window to draw them into, and an
// application window to put preview windows in.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "display/draw_preview.h"
#include "display/preview_window.h"
#include "image/dib_image.h"
#include "platform/window.h"

// A frame whose pixel at (column, memory row) is fill(c, r, pixel).
template <typename Fill>
std::unique_ptr<CDibImage> MakeFrame(int32_t width, int32_t height, int32_t bitCount, Fill fill) {
  auto image = std::make_unique<CDibImage>();
  EXPECT_EQ(image->Create(width, height, bitCount), 1);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) fill(c, r, image->Row(r) + c * image->BytesPerPixel());
  return image;
}

// A preview window with its display image, as the camera object keeps them.
struct Preview {
  display::PreviewWindow window;
  std::unique_ptr<CDibImage> displayImage;

  bool Open(platform::WindowHandle parent, platform::WindowRect rect, int32_t frameWidth = 0,
            int32_t frameHeight = 0) {
    return window.Create(display::PreviewWindowRequest{parent, rect, frameWidth, frameHeight, 7});
  }
  int32_t Draw(const CDibImage& frame, int32_t colorMode) {
    return display::DrawPreview(frame, colorMode, window.Handle(), window.Context(), displayImage);
  }
};

// A shown top-level window larger than any frame the tests draw.
inline platform::WindowHandle CreateVisibleParent() {
  platform::WindowParams params;
  params.title = "application";
  params.style = platform::kStyleOverlappedWindow | platform::kStyleVisible;
  params.rect = platform::WindowRect{0, 0, 1200, 900};
  return platform::CreatePlatformWindow(params);
}
