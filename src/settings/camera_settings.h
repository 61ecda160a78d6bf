// The settings of one camera as plain records, with the values a newly
// constructed camera object has. The camera object keeps one CameraSettings
// behind its lock; the registry layout loads and saves the records, and the
// frame thread works on a copy taken per frame.
#pragma once

#include <cstdint>

#include "imaging/frame_settings.h"
#include "protocol/sensor_registers.h"

namespace settings {

// Frame buffers a stored size entry names by default, as many as the device's ring.
inline constexpr int32_t kDefaultBufferCount = 4;

// Capture window and format; the totals are stored and reported only.
struct FormatSettings {
  int32_t totalWidth = sensor::kWidth;
  int32_t totalHeight = sensor::kHeight;
  int32_t captureWidth = sensor::kWidth;
  int32_t captureHeight = sensor::kHeight;
  int32_t captureX = 0;
  int32_t captureY = 0;
  int32_t bufferCount = kDefaultBufferCount;
  int32_t colorMode = 0;      // 0..5: 8, 16, 24, 32, 48, 64 bits per pixel
  int32_t subSampleMode = 0;  // 0, 1, 2, 3, 17, 18, 19
  int32_t waitTime = 10;      // milliseconds the preview loop sleeps
  int32_t halfClock = 0;      // pixel clock selection 0, 1, 2
};

struct AnalogSettings {
  int32_t globalGain = 0;
  int32_t gainGreen1 = 0;
  int32_t gainRed = 0;
  int32_t gainBlue = 0;
  int32_t gainGreen2 = 0;
  int32_t exposureLines = 0;
  double exposureReal = 0.0;
  int32_t mirrorV = 0;
  int32_t mirrorH = 0;
  int32_t autoIris = 0;
};

// The image and gray records are the frame pipeline's own inputs.
using ImageSettings = FrameImageSettings;
using GraySettings = FrameGraySettings;

struct CameraSettings {
  FormatSettings format;
  AnalogSettings analog;
  ImageSettings image;
  GraySettings gray;
};

}  // namespace settings
