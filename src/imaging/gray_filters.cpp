/*
 * Scales raw gray samples by a coefficient chosen from an eight-entry table by row and column
 * position, and can derive that table from the image itself. Scaling and measuring share the same
 * class lookup and upper limit, so measured coefficients land on the samples they were measured
 * from. Both split the image into row bands; scaling writes pixels, while measuring only reads
 * them and rewrites the parameter block. Each operation returns 0 when it could not do its work.
 */
#include "imaging/gray_filters.h"

#include <algorithm>
#include <mutex>

#include "imaging/sample_rows.h"

namespace {

struct ClassStart {
  int32_t row, col;
  // Only the low two bits of the phase count. With phase 3, pixel (0, 0) has row class 1 and
  // column class 1, so it takes coefficient 2 x 1 + 1 = 3; row 3 wraps to row class 0.
  static ClassStart Of(int32_t phase) {
    phase &= 3;
    return ClassStart{(phase == 1 || phase == 3) ? 1 : 0, (phase == 2 || phase == 3) ? 1 : 0};
  }
  int32_t RowClass(int32_t r) const { return (r + row) & 3; }
};

int32_t TopOf(const PixelOpArgs& a, const GrayBlock& block) {
  return a.srcBytesPerPixel == 1 ? 255 : (1 << LimitSignificantBits(block.bits)) - 1;
}

template <typename Sample>
void ScaleRows(const PixelOpArgs& a, const GrayBlock& block, int32_t top, int32_t first, int32_t end) {
  const ClassStart start = ClassStart::Of(block.phase);
  const int32_t w = a.Width();
  for (int32_t r = first; r < end; ++r) {
    const int32_t* coefficients = block.coefficients + 2 * start.RowClass(r);
    const int32_t even = coefficients[start.col], odd = coefficients[start.col ^ 1];
    const Sample* s = SourceSamples<Sample>(a, r);
    Sample* d = DestinationSamples<Sample>(a, r);
    const auto scale = [top](int32_t v, int32_t k) {
      // The division comes before the clamp, so a negative coefficient gives 0 instead of wrapping
      // in the unsigned sample.
      return static_cast<Sample>(std::clamp(v * k / kGrayUnity, 0, top));
    };
    int32_t c = 0;
    for (; c + 1 < w; c += 2) d[c] = scale(s[c], even), d[c + 1] = scale(s[c + 1], odd);
    // An odd width leaves one last sample, which is in an even column.
    if (c < w) d[c] = scale(s[c], even);
  }
}

template <typename Sample>
int32_t GrayCoeff(const PixelOpArgs& a) {
  const GrayBlock* block = a.Params<GrayBlock>();
  if (!block || a.srcBytesPerPixel != sizeof(Sample) || a.dstBytesPerPixel != sizeof(Sample)) return 0;
  const int32_t top = TopOf(a, *block);
  ForEachBand(a.Pool(), 0, a.Height(), kMinBandRows,
              [&](int32_t first, int32_t end) { ScaleRows<Sample>(a, *block, top, first, end); });
  return 1;
}

struct ClassSums {
  // 64 bits, since some 65,000 bright 16-bit samples would already fill a 32-bit sum.
  uint64_t sum[kGrayClasses] = {};
  uint64_t count[kGrayClasses] = {};
  void Add(const ClassSums& other) {
    for (int i = 0; i < kGrayClasses; ++i) sum[i] += other.sum[i], count[i] += other.count[i];
  }
};

template <typename Sample>
void MeasureRows(const PixelOpArgs& a, const ClassStart& start, int32_t top, int32_t first, int32_t end,
                 ClassSums& out) {
  const int32_t w = a.Width();
  for (int32_t r = first; r < end; ++r) {
    const Sample* s = SourceSamples<Sample>(a, r);
    const int32_t base = 2 * start.RowClass(r);
    for (int32_t c = 0; c < w; ++c) {
      const int32_t v = s[c];
      const bool counted = v != 0 && v < top;
      const int32_t k = base + ((c + start.col) & 1);
      out.sum[k] += counted ? v : 0;
      out.count[k] += counted ? 1 : 0;
    }
  }
}

template <typename Sample>
bool Measure(const PixelOpArgs& a, GrayBlock& block) {
  const ClassStart start = ClassStart::Of(block.phase);
  const int32_t top = TopOf(a, block);
  ClassSums total;
  std::mutex merge;
  ForEachBand(a.Pool(), 0, a.Height(), kMinBandRows, [&](int32_t first, int32_t end) {
    ClassSums band;
    MeasureRows<Sample>(a, start, top, first, end, band);
    // Bands may finish in any order; integer sums make the total the same regardless.
    std::lock_guard<std::mutex> lock(merge);
    total.Add(band);
  });
  double mean[kGrayClasses];
  for (int i = 0; i < kGrayClasses; ++i) {
    // An image under four rows or two columns always ends here. Passing also means every mean is
    // at least 1, so the division below is defined.
    if (total.count[i] == 0) return false;
    mean[i] = static_cast<double>(total.sum[i]) / static_cast<double>(total.count[i]);
  }
  const double brightest = *std::max_element(mean, mean + kGrayClasses);
  // With means of 200 (brightest) and 150, the darker class gets 200 / 150 x 128 = 170, and the
  // brightest exactly 128.
  for (int i = 0; i < kGrayClasses; ++i) block.coefficients[i] = static_cast<int32_t>(brightest / mean[i] * kGrayUnity);
  return true;
}

int32_t GrayCoeffAutoBody(const PixelOpArgs& a) {
  GrayBlock* block = a.Params<GrayBlock>();
  if (!block) return 0;
  if (a.srcBytesPerPixel == 1) return Measure<uint8_t>(a, *block) ? 1 : 0;
  if (a.srcBytesPerPixel == 2) return Measure<uint16_t>(a, *block) ? 1 : 0;
  return 0;
}

}  // namespace

const PixelOp GrayCoeff8 = AsPixelOp<GrayCoeff<uint8_t>>;
const PixelOp GrayCoeff16 = AsPixelOp<GrayCoeff<uint16_t>>;
const PixelOp GrayCoeffAuto = AsPixelOp<GrayCoeffAutoBody>;
