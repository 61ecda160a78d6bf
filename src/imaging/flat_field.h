// Flat-field correction of a raw frame against dark and white references
// of the full sensor, in place.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

class BandPool;

// Where the frame lies on the references, and the untouched margin.
struct FlatFieldWindow {
  int32_t width;  // frame size
  int32_t height;
  int32_t x0;  // capture offset on the sensor
  int32_t y0;
  int32_t margin;  // rows and columns left alone at each edge
};

// The window of a capture: frame size after sub-sampling, and a margin of 2
// when the capture spans the sensor's width or height.
FlatFieldWindow FlatFieldWindowFor(int32_t captureWidth, int32_t captureHeight, int32_t captureX, int32_t captureY,
                                   int32_t subSampleMode, int32_t sensorWidth, int32_t sensorHeight);

// 8-bit: ((v - d) x 256) / (w - d) limited to 0..255, skipped where w = d
// (w < d inverts). 16-bit: ((v - d) x 4096) / (w - d) limited to 0..4095 and
// stored x 16, only where w > d. Pixels whose reference position lies off
// the references are left alone.
void FlatFieldCorrect(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& window,
                      BandPool* pool);
