/*
 * Prepares flat-field correction of a frame and runs it over bands of rows. The FlatFieldRows
 * constructor does the checking and clipping once and picks a row kernel; the call operator then
 * only clips the rows it is given and passes each to that kernel. FlatFieldCorrect drives it
 * through ForEachBand, while a caller with its own pass over the rows can use the object directly.
 */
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
  // Widest path first. The null argument only selects the overload by sample type; a build without
  // these kernels returns null, and the choice falls to the next narrower one.
  if (ActiveSimdPath() >= SimdPath::kAvx512)
    if (const auto rows = FlatFieldRowsAvx512(static_cast<const Sample*>(nullptr))) return rows;
  if (ActiveSimdPath() >= SimdPath::kAvx2)
    if (const auto rows = FlatFieldRowsAvx2(static_cast<const Sample*>(nullptr))) return rows;
  return &FlatFieldRow<Sample>;
}

}  // namespace

FlatFieldWindow FlatFieldWindowFor(int32_t captureWidth, int32_t captureHeight, int32_t captureX, int32_t captureY,
                                   int32_t subSampleMode, int32_t sensorWidth, int32_t sensorHeight) {
  const int32_t divisor = SubSampleDivisor(subSampleMode);
  // Spanning one dimension is enough, and the margin then applies to all four edges.
  const bool spansSensor = captureWidth == sensorWidth || captureHeight == sensorHeight;
  return FlatFieldWindow{captureWidth / divisor, captureHeight / divisor, captureX, captureY,
                         spansSensor ? kSensorMargin : 0};
}

FlatFieldRows::FlatFieldRows(CDibImage& raw, const CDibImage& dark, const CDibImage& white,
                             const FlatFieldWindow& window)
    : raw_(raw), dark_(dark), white_(white), window_(window) {
  // Each early return leaves the row range empty and both kernels null, so calling the object does
  // nothing.
  if (raw.bitCount != dark.bitCount || raw.bitCount != white.bitCount) return;
  if (raw.bitCount != 8 && raw.bitCount != 16) return;
  if (dark.width != white.width || dark.height != white.height || window.x0 < 0 || window.y0 < 0) return;
  const int32_t m = window.margin;
  // Rows and columns of the frame that exist in the image and on the references.
  const int32_t rowEnd = std::min(std::min(window.height, raw.height) - m, dark.height - window.y0);
  // In frame columns: with width 640, margin 2, references 600 wide and x0 = 10, min(638, 590) =
  // 590, so the last column read there is 599.
  const int32_t colEnd = std::min(std::min(window.width, raw.width) - m, dark.width - window.x0);
  if (colEnd <= m || rowEnd <= m) return;
  rowBegin_ = m, rowEnd_ = rowEnd, colEnd_ = colEnd;
  if (raw.bitCount == 8)
    row8_ = RowsOfPath<uint8_t>();
  else
    row16_ = RowsOfPath<uint16_t>();
}

template <typename Sample>
void FlatFieldRows::Correct(void (*row)(Sample*, const Sample*, const Sample*, int32_t), int32_t first,
                            int32_t end) const {
  const int32_t m = window_.margin, x = window_.x0 + m;
  // The caller may pass rows in the margin or past the references; they are skipped here.
  for (int32_t r = std::max(first, rowBegin_); r < std::min(end, rowEnd_); ++r) {
    const int32_t ref = window_.y0 + r;
    row(reinterpret_cast<Sample*>(raw_.Row(r)) + m, Samples<Sample>(dark_, ref) + x, Samples<Sample>(white_, ref) + x,
        colEnd_ - m);
  }
}

void FlatFieldRows::operator()(int32_t first, int32_t end) const {
  if (row8_)
    Correct(row8_, first, end);
  else if (row16_)
    Correct(row16_, first, end);
}

void FlatFieldCorrect(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& window,
                      BandPool* pool) {
  const FlatFieldRows rows(raw, dark, white, window);
  ForEachBand(pool, rows.Begin(), rows.End(), kMinBandRows, rows);
}
