// Builds the bytes the simulated camera sends for a frame.
//
// The scene is rendered once into a mosaic of the whole pixel array; the
// frame of a read-out (window, sub-sampling, mirrors, gains, pixel width) is
// built once from it and kept while the read-out stays the same, so a frame
// costs one copy plus what moves.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simcam/scene.h"
#include "simcam/sensor_model.h"

namespace simcam {

using FrameBytes = std::shared_ptr<const std::vector<uint8_t>>;

class FrameSynthesizer {
 public:
  FrameSynthesizer();

  // A null scene selects the test chart. Monochrome sensors have no colour filter.
  void SetScene(std::shared_ptr<const Scene> scene, bool monochrome);
  // The frame for this read-out: lines of outputWidth samples, then zero
  // filler, exactly transferPixels samples.
  FrameBytes Frame(const Readout& readout);

 private:
  void RenderMosaic();
  FrameBytes Build(const Readout& readout) const;

  std::mutex mutex_;
  std::shared_ptr<const Scene> scene_;
  bool monochrome_ = false;
  bool mosaicValid_ = false;
  std::vector<uint16_t> mosaic_;  // kArrayWidth x kArrayHeight 12-bit values
  Readout cachedReadout_;
  FrameBytes cachedFrame_;
};

inline constexpr uint32_t kNoiseTableMask = 0xFFFF;

// Seeded noise values in -amplitude..amplitude (12-bit units), kNoiseTableMask + 1 of them.
std::vector<int16_t> MakeNoiseTable(int32_t amplitude, uint32_t seed);

// Per-frame changes laid over a built frame.
struct FrameEffects {
  const int16_t* noise = nullptr;  // a noise table, or none
  bool motion = false;
};

// Adds seeded noise and the moving square of frame `frameNumber` to `frame`.
void ApplyFrameEffects(uint8_t* frame, const Readout& readout, const FrameEffects& effects, uint32_t frameNumber);

}  // namespace simcam
