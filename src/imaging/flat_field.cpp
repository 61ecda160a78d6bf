#include "imaging/flat_field.h"

#include <algorithm>

#include "imaging/band_pool.h"
#include "imaging/frame_geometry.h"
#include "imaging/pixel_op.h"

namespace {

constexpr int32_t kSensorMargin = 2;
constexpr int64_t kScale8 = 256;
constexpr int64_t kScale16 = 4096;
constexpr int32_t kTop16 = 4095;
constexpr int32_t kOutputShift16 = 4;

template <typename Sample>
const Sample* Samples(const CDibImage& image, int32_t row) {
  return reinterpret_cast<const Sample*>(image.Row(row));
}

void CorrectRow8(uint8_t* v, const uint8_t* d, const uint8_t* w, int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    const int32_t range = w[c] - d[c];
    if (range == 0) continue;
    v[c] = static_cast<uint8_t>(std::clamp((v[c] - d[c]) * static_cast<int32_t>(kScale8) / range, 0, 255));
  }
}

void CorrectRow16(uint16_t* v, const uint16_t* d, const uint16_t* w, int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    if (w[c] <= d[c]) continue;
    const int64_t corrected = (static_cast<int64_t>(v[c]) - d[c]) * kScale16 / (w[c] - d[c]);
    v[c] = static_cast<uint16_t>(std::clamp<int64_t>(corrected, 0, kTop16) << kOutputShift16);
  }
}

}  // namespace

FlatFieldWindow FlatFieldWindowFor(int32_t captureWidth, int32_t captureHeight, int32_t captureX, int32_t captureY,
                                   int32_t subSampleMode, int32_t sensorWidth, int32_t sensorHeight) {
  const int32_t divisor = SubSampleDivisor(subSampleMode);
  const bool spansSensor = captureWidth == sensorWidth || captureHeight == sensorHeight;
  return FlatFieldWindow{captureWidth / divisor, captureHeight / divisor, captureX, captureY,
                         spansSensor ? kSensorMargin : 0};
}

void FlatFieldCorrect(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& window,
                      BandPool* pool) {
  if (raw.bitCount != dark.bitCount || raw.bitCount != white.bitCount) return;
  if (raw.bitCount != 8 && raw.bitCount != 16) return;
  if (dark.width != white.width || dark.height != white.height || window.x0 < 0 || window.y0 < 0) return;
  const int32_t m = window.margin;
  // Rows and columns of the frame that exist in the image and on the references.
  const int32_t rowEnd = std::min(std::min(window.height, raw.height) - m, dark.height - window.y0);
  const int32_t colEnd = std::min(std::min(window.width, raw.width) - m, dark.width - window.x0);
  if (colEnd <= m) return;
  ForEachBand(pool, m, rowEnd, kMinBandRows, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      const int32_t ref = window.y0 + r, x = window.x0 + m;
      if (raw.bitCount == 8) {
        CorrectRow8(raw.Row(r) + m, Samples<uint8_t>(dark, ref) + x, Samples<uint8_t>(white, ref) + x, colEnd - m);
      } else {
        CorrectRow16(reinterpret_cast<uint16_t*>(raw.Row(r)) + m, Samples<uint16_t>(dark, ref) + x,
                     Samples<uint16_t>(white, ref) + x, colEnd - m);
      }
    }
  });
}
