// What the frame pipeline reads of a camera's settings: one copy taken at the
// start of each frame, so a setter on another thread never changes a frame
// half-way. The fields carry the camera settings' names.
#pragma once

#include <cstdint>

struct FrameImageSettings {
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
  int32_t bayerGainOnce = 0;
  int32_t bayerGainOnceArmed = 0;
  int32_t maskFilter = 0;
  int32_t dotFilter = 0;
};

struct FrameGraySettings {
  int32_t grayMode = 0;
  int32_t grayGainR = 0;
  int32_t grayGainG1 = 0;
  int32_t grayGainG2 = 0;
  int32_t grayGainB = 0;
  int32_t grayOffsetR = 0;
  int32_t grayOffsetG1 = 0;
  int32_t grayOffsetG2 = 0;
  int32_t grayOffsetB = 0;
  int32_t grayGainAuto = 0;
};

struct FrameSettings {
  FrameImageSettings image;
  FrameGraySettings gray;
  int32_t colorMode = 0;
  int32_t subSampleMode = 0;
  int32_t captureWidth = 0;
  int32_t captureHeight = 0;
  int32_t captureX = 0;
  int32_t captureY = 0;
  int32_t mirrorV = 0;
  int32_t mirrorH = 0;
  int32_t autoIris = 0;
};
