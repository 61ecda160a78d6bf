// The settings of one camera as plain records, with the values a newly
// constructed camera object has. The camera object keeps one CameraSettings
// behind its lock; the registry layout loads and saves the records, and the
// frame thread works on a copy taken per frame.
#pragma once

#include <cstdint>

#include "zintor/ZintorSdk.h"

namespace settings {

// Frame buffers a stored size entry names by default, as many as the device's ring.
inline constexpr int32_t kDefaultBufferCount = 4;

// Capture window and format; the totals are stored and reported only.
struct FormatSettings {
  int32_t totalWidth = ZINTOR_SENSOR_WIDTH;
  int32_t totalHeight = ZINTOR_SENSOR_HEIGHT;
  int32_t captureWidth = ZINTOR_SENSOR_WIDTH;
  int32_t captureHeight = ZINTOR_SENSOR_HEIGHT;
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

struct ImageSettings {
  int32_t brightness = 0;
  int32_t contrast = 0;
  int32_t hue = 0;
  int32_t saturation = 0;
  int32_t sharpness = 0;
  int32_t bayerGainRed = 0;
  int32_t bayerGainGreen = 0;
  int32_t bayerGainBlue = 0;
  int32_t gamma = 0;
  int32_t bayerMode = 0;
  int32_t bayerGainAuto = 0;
  // Set with bayerGainAuto by the image dialog's "Once": white balance for one frame.
  int32_t bayerGainOnce = 0;
  int32_t bayerGainOnceArmed = 0;
  int32_t maskFilter = 0;
  int32_t dotFilter = 0;
};

struct GraySettings {
  int32_t grayMode = 0;
  int32_t grayGainR = 0;
  int32_t grayGainG1 = 0;
  int32_t grayGainG2 = 0;
  int32_t grayGainB = 0;
  int32_t grayOffsetR = 0;
  int32_t grayOffsetG1 = 0;
  int32_t grayOffsetG2 = 0;
  int32_t grayOffsetB = 0;
  int32_t grayGainAuto = 0;  // frames still to measure the coefficients on
};

struct CameraSettings {
  FormatSettings format;
  AnalogSettings analog;
  ImageSettings image;
  GraySettings gray;
};

}  // namespace settings
