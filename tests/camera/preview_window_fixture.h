// A camera previewing into a window, and what its frames should look like
// there: the output image with the first sensor row on top, every pixel
// repeated in scale x scale blocks.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "acquisition_fixture.h"
#include "display/preview_support.h"

class PreviewWindowFixture : public AcquisitionFixture {
 protected:
  void SetUp() override {
    AcquisitionFixture::SetUp();
    target_ = platform::CreateMessageWindow();
  }
  void TearDown() override {
    AcquisitionFixture::TearDown();
    platform::DestroyPlatformWindow(target_);
  }

  // Preview with frame notifications to target_, up to `frames` delivered frames.
  bool PreviewFrames(int32_t h, int frames = 2) {
    if (Zintor_CallBackPreview(h, target_, nullptr, 0, 0) != 1) return false;
    return WaitFrames(frames);
  }
  bool WaitFrames(int frames) {
    for (int i = 0; i < frames; ++i)
      if (!WaitForFrameCode(target_, 0)) return false;
    return true;
  }

  // B, G, R as the window shows the output image's pixel: 12-bit samples
  // lose their low four bits, gray is the same in all three.
  static void ShownColour(const CDibImage& output, int32_t column, int32_t row, uint8_t bgr[3]) {
    const uint8_t* p = output.Row(row) + column * output.BytesPerPixel();
    auto sample = [&](int i) -> uint8_t {
      if (output.bitCount == 8 || output.bitCount == 24 || output.bitCount == 32) return p[i];
      uint16_t word;
      std::memcpy(&word, p + 2 * i, 2);
      return static_cast<uint8_t>(std::min(255, word >> 4));
    };
    const bool gray = output.bitCount <= 16;
    for (int i = 0; i < 3; ++i) bgr[i] = sample(gray ? 0 : i);
  }

  // Empty when `shown` holds the output image at (left, top), scaled by
  // `scale`; otherwise where it first differs.
  static std::string Mismatch(const platform::WindowPixels& shown, int32_t left, int32_t top,
                              const CDibImage& output, int32_t scale) {
    if (shown.width < left + output.width * scale || shown.height < top + output.height * scale)
      return "window of " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + " too small";
    for (int32_t y = 0; y < output.height * scale; ++y)
      for (int32_t x = 0; x < output.width * scale; ++x) {
        uint8_t expected[3];
        ShownColour(output, x / scale, y / scale, expected);
        if (std::memcmp(shown.At(left + x, top + y), expected, 3) != 0)
          return "differs at (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    return "";
  }

  // The output image of the colour mode with `bits` per pixel.
  static const CDibImage& OutputOf(const CZintor& camera, int32_t bits) {
    switch (bits) {
      case 8: return *camera.image8;
      case 16: return *camera.image16;
      case 24: return *camera.image24;
      case 32: return *camera.image32;
      case 48: return *camera.image48;
      default: return *camera.image64;
    }
  }

  // The first and last sensor rows differ, so a picture upside down shows.
  static bool TopDiffersFromBottom(const CDibImage& output) {
    return std::memcmp(output.Row(0), output.Row(output.height - 1), output.width * output.BytesPerPixel()) != 0;
  }

  platform::WindowHandle target_ = nullptr;
};
