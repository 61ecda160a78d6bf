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

// The correction of one frame as a body of rows, for a pass that corrects
// rows just before it reads them: called on rows [first, end), it corrects
// those of them that FlatFieldCorrect would. The correction is not
// idempotent, so each row is handed over once. References that do not fit
// leave every row alone.
class FlatFieldRows {
 public:
  FlatFieldRows(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& window);
  void operator()(int32_t first, int32_t end) const;
  // The rows corrected, none where begin == end.
  int32_t Begin() const { return rowBegin_; }
  int32_t End() const { return rowEnd_; }

 private:
  template <typename Sample>
  void Correct(void (*row)(Sample*, const Sample*, const Sample*, int32_t), int32_t first, int32_t end) const;

  CDibImage& raw_;
  const CDibImage& dark_;
  const CDibImage& white_;
  const FlatFieldWindow window_;
  int32_t rowBegin_ = 0, rowEnd_ = 0, colEnd_ = 0;
  // The row kernel of the raw depth and vector path.
  void (*row8_)(uint8_t*, const uint8_t*, const uint8_t*, int32_t) = nullptr;
  void (*row16_)(uint16_t*, const uint16_t*, const uint16_t*, int32_t) = nullptr;
};

// 8-bit: ((v - d) x 256) / (w - d) limited to 0..255, skipped where w = d
// (w < d inverts). 16-bit: ((v - d) x 4096) / (w - d) limited to 0..4095 and
// stored x 16, only where w > d. Pixels whose reference position lies off
// the references are left alone.
void FlatFieldCorrect(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& window,
                      BandPool* pool);
