#include "imaging/flat_field.h"

#include <algorithm>

#include "imaging/band_pool.h"
#include "imaging/flat_field_rows.h"
#include "imaging/frame_geometry.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

namespace {

constexpr int32_t kSensorMargin = 2;

template <typename Sample>
const Sample* Samples(const CDibImage& image, int32_t row) {
  return reinterpret_cast<const Sample*>(image.Row(row));
}

// The row kernel of the active vector path; the scalar path takes the
// baseline build, whose quotients are exact the same way.
template <typename Sample>
auto RowsOfPath() {
  if (ActiveSimdPath() >= SimdPath::kAvx512)
    if (const auto rows = FlatFieldRowsAvx512(static_cast<const Sample*>(nullptr))) return rows;
  if (ActiveSimdPath() >= SimdPath::kAvx2)
    if (const auto rows = FlatFieldRowsAvx2(static_cast<const Sample*>(nullptr))) return rows;
  return &FlatFieldRow<Sample>;
}

template <typename Sample>
void Correct(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& window,
             int32_t rowEnd, int32_t colEnd, BandPool* pool) {
  const auto rows = RowsOfPath<Sample>();
  const int32_t m = window.margin, x = window.x0 + m;
  ForEachBand(pool, m, rowEnd, kMinBandRows, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      const int32_t ref = window.y0 + r;
      rows(reinterpret_cast<Sample*>(raw.Row(r)) + m, Samples<Sample>(dark, ref) + x, Samples<Sample>(white, ref) + x,
           colEnd - m);
    }
  });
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
  if (raw.bitCount == 8)
    Correct<uint8_t>(raw, dark, white, window, rowEnd, colEnd, pool);
  else
    Correct<uint16_t>(raw, dark, white, window, rowEnd, colEnd, pool);
}
