// Automatic white balance and the demosaic it feeds.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/frame_settings.h"
#include "imaging/pipeline_host.h"
#include "imaging/pixel_op.h"

class DemosaicStage;
class FramePipeline;

// Means of the red, green and blue sites of the rectangle (phase in the
// block), turned into the gains in percent that bring red and blue to
// green's mean; green's result is 100. Returns 0 and leaves the results
// unchanged when a colour has no samples or a zero mean (no finite gain).
// Parameters: BayerMeansBlock; OpContext.
extern const PixelOp BayerMeans8;
extern const PixelOp BayerMeans16;

// Sums and counts of the red, green and blue sites (by BayerColor).
struct BayerSums {
  uint64_t sum[3] = {};
  uint64_t count[3] = {};
  void Add(const BayerSums& o);
};

// The sums BayerMeans takes, band by band of the source rows (8 or 16-bit
// samples); for a whole frame, the follower of a pass that finishes the raw
// rows band by band.
class BayerSumBands {
 public:
  BayerSumBands(const PixelOpArgs& samples, int32_t phase);
  // With `bands`, each band keeps its own sums there, at its first row over
  // kMinBandRows, so that bands may run in any order and again: a band run
  // again replaces its sums. No band but the last may then be shorter than
  // kMinBandRows rows, so that no two share a place.
  explicit BayerSumBands(const CDibImage& raw, int32_t phase, std::vector<BayerSums>* bands = nullptr);
  void operator()(int32_t first, int32_t end) const;
  // Once every band ran.
  BayerSums Total() const;

 private:
  const PixelOpArgs samples_;
  const BayerLayout layout_;
  std::vector<BayerSums>* bands_ = nullptr;
  mutable std::mutex merge_;
  mutable BayerSums total_;
};

// Demosaics the raw image into the colour image with the white-balance gains
// of `image`, measuring them first while automatic white balance is on (from
// `summed` when given, the sums of the raw image as it is): the measured
// gains go into `image` and to the host ("Once" then switches it off in
// both). `afterRows`, when given, runs on each band of finished output rows
// (DemosaicFrame). Always 1.
int32_t WhiteBalanceDemosaic(FramePipeline& pipeline, PipelineHost& host, FrameImageSettings& image,
                             CDibImage* color, CDibImage* raw, int32_t phase, const BandBody* afterRows = nullptr,
                             const BayerSumBands* summed = nullptr, const DemosaicStage* stage = nullptr);
