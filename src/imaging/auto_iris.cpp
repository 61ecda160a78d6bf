/*
 * Measures the brightness of five small regions of a raw frame and corrects the sensor's gain or
 * exposure from it. Each mean falls into a brightness band; the first region's band gives a start
 * value and the other four add their steps, which makes one scaling factor. A factor near 1
 * changes nothing. Otherwise the current setting is read from the host's control, scaled, limited,
 * written back, stored and then reported to the dialog.
 */
#include "imaging/auto_iris.h"

#include <algorithm>

#include "imaging/frame_pipeline.h"
#include "imaging/sample_rows.h"

namespace {

constexpr int32_t kMinIrisGain = 4;  // gain scaling starts from at least this
constexpr int32_t kMinExposure = 1;
constexpr double kLowerFactor = 0.6;
constexpr double kUpperFactor = 1.2;

// Region corners as fractions of the frame: left, top, right, bottom.
constexpr double kRegions[kIrisRegions][4] = {
    {0.1, 0.1, 0.2, 0.2}, {0.1, 0.8, 0.2, 0.9}, {0.45, 0.45, 0.55, 0.55}, {0.8, 0.1, 0.9, 0.2}, {0.8, 0.8, 0.9, 0.9},
};

// Start factor of region 1 and the steps regions 2..5 add, by brightness band.
struct Band {
  int32_t above;  // mean greater than this
  double start, step;
};
// Ordered from bright to dark, because the first band whose limit the mean exceeds is taken. A
// mean of 100 to 160 is neutral, and the limit of -1 catches everything down to 0.
constexpr Band kBands[] = {{200, 0.85, -0.15}, {160, 0.9, -0.1}, {99, 1.0, 0.0}, {49, 1.05, 0.05}, {-1, 1.1, 0.1}};

const Band& BandOf(int32_t mean) {
  for (const Band& band : kBands)
    if (mean > band.above) return band;
  return kBands[std::size(kBands) - 1];
}

template <typename Sample>
int32_t RegionMean(const PixelOpArgs& a) {
  if (a.srcBytesPerPixel != sizeof(Sample)) return 0;
  const int64_t pixels = static_cast<int64_t>(a.Width()) * a.Height();
  if (pixels <= 0) return 0;
  uint64_t sum = 0;
  for (int32_t r = 0; r < a.Height(); ++r) {
    const Sample* s = SourceSamples<Sample>(a, r);
    for (int32_t c = 0; c < a.Width(); ++c) {
      if constexpr (sizeof(Sample) == 1)
        sum += s[c];
      else
        sum += (s[c] >> 2) & 0xFF;
    }
  }
  return static_cast<int32_t>(sum / static_cast<uint64_t>(pixels));
}

}  // namespace

const PixelOp RegionMean8 = AsPixelOp<RegionMean<uint8_t>>;
const PixelOp RegionMean16 = AsPixelOp<RegionMean<uint16_t>>;

// Fractions are cut off: region 2 of a 640 x 480 frame is columns 288..352 and rows 216..264.
DibRect IrisRegion(int32_t k, int32_t width, int32_t height) {
  const double* f = kRegions[k];
  return DibRect{static_cast<int32_t>(width * f[0]), static_cast<int32_t>(height * f[1]),
                 static_cast<int32_t>(width * f[2]), static_cast<int32_t>(height * f[3])};
}

// Five means of 220 give 0.85 - 4 x 0.15 = 0.25, five of 120 give 1.0, and five of 30 give 1.1 + 4
// x 0.1 = 1.5.
double IrisFactor(const int32_t means[kIrisRegions]) {
  double f = BandOf(means[0]).start;
  for (int k = 1; k < kIrisRegions; ++k) f += BandOf(means[k]).step;
  return f;
}

bool IrisActs(double factor) { return !(factor > kLowerFactor && factor < kUpperFactor); }

int32_t IrisGain(int32_t current, double factor, int32_t minGain, int32_t maxGain) {
  // Scaling a very small gain would be lost in the truncation: 1 x 1.5 is 1 again, while starting
  // from 4 gives 6. The clamp below needs minGain not above maxGain.
  const int32_t base = std::max(current, kMinIrisGain);
  int32_t g = static_cast<int32_t>(base * factor);
  if (factor > 1 && g <= kMinIrisGain) g = kMinIrisGain;
  return std::clamp(g, minGain, maxGain);
}

int32_t IrisExposure(int32_t current, double factor, int32_t maxExposure) {
  const auto e = static_cast<uint16_t>(static_cast<int64_t>(current * factor));
  // Zero would stay zero under every later factor, so the exposure never goes below 1. The clamp
  // needs a maxExposure of at least 1.
  return std::clamp<int32_t>(std::max<int32_t>(e, kMinExposure), kMinExposure, maxExposure);
}

int32_t AutoIris(FramePipeline& pipeline, PipelineHost& host, int32_t mode, CDibImage* raw) {
  if ((mode != kAutoIrisExposure && mode != kAutoIrisGain) || !raw || raw->Empty()) return 0;
  if (raw->bitCount != 8 && raw->bitCount != 16) return 0;
  IrisControl* control = host.Iris();
  if (control == nullptr) return 0;
  int32_t means[kIrisRegions];
  // The operation only reads, so the image can be its own destination. On a frame 4 pixels wide
  // region 0 is empty; Run then returns 0, which counts as the darkest band.
  for (int k = 0; k < kIrisRegions; ++k) {
    const DibRect region = IrisRegion(k, raw->width, raw->height);
    // Run places the rectangle at its own corner of the same image.
    means[k] = CDibImage::Run(raw, raw->bitCount == 8 ? RegionMean8 : RegionMean16, raw, &region, region.left,
                              region.top, nullptr, nullptr);
  }
  const double factor = IrisFactor(means);
  if (!IrisActs(factor)) return 1;
  if (mode == kAutoIrisGain) {
    const int32_t g = IrisGain(control->Gain(), factor, control->MinGain(), control->MaxGain());
    control->SetGain(g);
    host.StoreIrisGain(g);
    pipeline.NotifyAnalogDialog(kAnalogGainEdit, g);
  } else {
    int32_t current = 0;
    // Without a readable exposure there is nothing to scale, so the setting stays and the call
    // still counts as measured.
    if (!control->Exposure(&current)) return 1;
    const int32_t e = IrisExposure(current, factor, control->MaxExposure());
    control->SetExposure(e);
    host.StoreIrisExposure(e);
    pipeline.NotifyAnalogDialog(kAnalogExposureEdit, e);
  }
  return 1;
}
