/*
 * Renders a scene into a mosaic of the whole pixel array and samples that mosaic into the bytes of
 * one frame. Frame works under the mutex: it renders the mosaic if a scene change made it stale,
 * rebuilds the cached frame if the read-out differs, and hands out a shared pointer to constant
 * bytes. Noise and the moving square are laid over a caller's writable buffer by separate
 * functions that touch no synthesizer state, so the cached frame stays clean of them.
 */
#include "simcam/frame_synthesizer.h"

#include <algorithm>
#include <cstring>

#include "protocol/sensor_registers.h"

namespace simcam {
namespace {

// Keeps an address on the array without changing its colour.
int32_t ClampAddress(int32_t address, int32_t size) {
  // The lowest bit decides the colour, so it survives: -3 becomes 1, and with size 100 address 101
  // becomes 99. This relies on an even size.
  if (address < 0) return address & 1;
  if (address >= size) return size - 2 + (address & 1);
  return address;
}

// Array address of output sample `index` along one axis: pairs of sites, one
// pair per 2 x step addresses, walked backwards from the end when mirrored.
int32_t AddressOf(int32_t start, int32_t end, int32_t index, int32_t step, bool mirror) {
  // From start 10 with step 2, indexes 0 to 3 give 10, 11, 14, 15, so both colours of a pair are
  // kept. Mirrored from end 21 they give 21, 20, 17, 16.
  const int32_t offset = (index / 2) * 2 * step + index % 2;
  return mirror ? end - offset : start + offset;
}

// The array addresses one output sample averages over one axis.
struct Taps {
  int32_t count = 1;
  // Binning uses one tap per step, so a binned step may be at most 4.
  int32_t address[4] = {};
};

Taps TapsOf(int32_t base, int32_t step, bool binning, bool mirror, int32_t size) {
  Taps taps;
  taps.count = binning ? step : 1;
  // Taps lie two addresses apart to stay on one colour: base 10 with step 2 averages 10 and 12, or
  // 10 and 8 when mirrored.
  for (int32_t t = 0; t < taps.count; ++t) taps.address[t] = ClampAddress(base + (mirror ? -2 * t : 2 * t), size);
  return taps;
}

// 8-bit samples keep the top eight of the twelve bits.
constexpr int kEightBitShift = 4;

void StoreSample(uint8_t* frame, size_t index, uint32_t value, int32_t bytesPerSample) {
  if (bytesPerSample == 2) {
    frame[2 * index] = static_cast<uint8_t>(value);
    frame[2 * index + 1] = static_cast<uint8_t>(value >> 8);
  } else {
    frame[index] = static_cast<uint8_t>(value >> kEightBitShift);
  }
}

size_t ImageSamples(const Readout& readout) { return readout.ImageSamples(); }

constexpr int32_t kMotionSize = 64;
constexpr uint32_t kMotionSpeed = 24;
constexpr uint16_t kMotionLight = 3800;
// The stride is odd, so the table offset of a frame comes round again only after 65536 frames.
constexpr uint32_t kNoiseOffsetStride = 7919;

void ApplyNoise(uint8_t* frame, const Readout& readout, const int16_t* noise, uint32_t frameNumber) {
  // Only image samples get noise; the zero filler behind them stays zero.
  const size_t samples = ImageSamples(readout);
  const uint32_t offset = frameNumber * kNoiseOffsetStride;
  if (readout.bytesPerSample == 2) {
    for (size_t i = 0; i < samples; ++i) {
      const int32_t value = (frame[2 * i] | frame[2 * i + 1] << 8) + noise[(i + offset) & kNoiseTableMask];
      const int32_t clipped = std::clamp(value, 0, static_cast<int32_t>(kFullScale));
      frame[2 * i] = static_cast<uint8_t>(clipped);
      frame[2 * i + 1] = static_cast<uint8_t>(clipped >> 8);
    }
  } else {
    for (size_t i = 0; i < samples; ++i) {
      // Division rounds toward zero, so noise of -15 to 15 vanishes evenly. A right shift would
      // turn -1 to -15 into -1 and darken the picture.
      const int32_t value = frame[i] + noise[(i + offset) & kNoiseTableMask] / (1 << kEightBitShift);
      frame[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
  }
}

void ApplyMotion(uint8_t* frame, const Readout& readout, uint32_t frameNumber) {
  const int32_t width = readout.outputWidth;
  const int32_t travel = std::max(width - kMotionSize, 1);
  // At width 640 the travel is 576, so frame 10 puts the square at x 240 and frame 24 starts again
  // at 0. Widths up to 64 give a travel of 1, which pins it to the left edge and avoids a modulo
  // by zero.
  const int32_t x0 = static_cast<int32_t>(frameNumber * kMotionSpeed % static_cast<uint32_t>(travel));
  const int32_t y0 = std::max(readout.outputHeight / 2 - kMotionSize / 2, 0);
  const size_t samples = ImageSamples(readout);
  for (int32_t y = y0; y < std::min(y0 + kMotionSize, readout.outputHeight); ++y) {
    for (int32_t x = x0; x < std::min(x0 + kMotionSize, width); ++x) {
      const size_t index = static_cast<size_t>(y) * width + x;
      // The image samples can end before the last line is full, so the index is tested as well as
      // x and y.
      if (index < samples) StoreSample(frame, index, kMotionLight, readout.bytesPerSample);
    }
  }
}

// One chart for every camera, so that selecting it again keeps the mosaic.
const std::shared_ptr<const Scene>& DefaultChart() {
  static const std::shared_ptr<const Scene> chart = std::make_shared<TestChart>();
  return chart;
}

}  // namespace

FrameSynthesizer::FrameSynthesizer() : scene_(DefaultChart()) {}

void FrameSynthesizer::SetScene(std::shared_ptr<const Scene> scene, bool monochrome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (scene == nullptr) scene = DefaultChart();
  // Scenes are compared by pointer; the same scene and colour mode keep both caches.
  if (scene == scene_ && monochrome == monochrome_) return;
  scene_ = std::move(scene);
  monochrome_ = monochrome;
  mosaicValid_ = false;
  // The read-out may be unchanged after a scene change, so the comparison in Frame alone would
  // return the old picture.
  cachedFrame_.reset();
}

FrameBytes FrameSynthesizer::Frame(const Readout& readout) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mosaicValid_) RenderMosaic();
  if (cachedFrame_ == nullptr || !(cachedReadout_ == readout)) {
    // Build fills a new vector each time, so frames handed out earlier stay valid and unchanged.
    // The lock is held throughout because Build reads the mosaic.
    cachedFrame_ = Build(readout);
    cachedReadout_ = readout;
  }
  return cachedFrame_;
}

void FrameSynthesizer::RenderMosaic() {
  // Sites outside the sensor area keep the value 0. Scene coordinates start at the sensor's
  // corner, array addresses at the array's, hence the two offsets.
  mosaic_.assign(static_cast<size_t>(kArrayWidth) * kArrayHeight, 0);
  for (int32_t r = 0; r < sensor::kHeight; ++r) {
    uint16_t* line = mosaic_.data() + static_cast<size_t>(r + sensor::kRowAddressOffset) * kArrayWidth +
                     sensor::kColumnAddressOffset;
    for (int32_t c = 0; c < sensor::kWidth; ++c) {
      const FilterColour filter = monochrome_ ? FilterColour::Clear : BayerFilterAt(c, r);
      line[c] = std::min(scene_->Light(c, r, filter), kFullScale);
    }
  }
  mosaicValid_ = true;
}

FrameBytes FrameSynthesizer::Build(const Readout& readout) const {
  auto frame = std::make_shared<std::vector<uint8_t>>(readout.FrameBytes(), 0);
  const int32_t width = readout.outputWidth;
  if (width <= 0 || readout.outputHeight <= 0) return frame;
  std::vector<Taps> columns(static_cast<size_t>(width));
  for (int32_t j = 0; j < width; ++j) {
    const int32_t base = AddressOf(readout.columnStart, readout.columnEnd, j, readout.columnStep, readout.mirrorH);
    columns[j] = TapsOf(base, readout.columnStep, readout.binning, readout.mirrorH, kArrayWidth);
  }
  const size_t samples = ImageSamples(readout);
  // Lines are produced until the image samples run out, not by outputHeight. With width 100 and
  // 250 samples, the third line gets only 50.
  for (int32_t i = 0; static_cast<size_t>(i) * width < samples; ++i) {
    const int32_t base = AddressOf(readout.rowStart, readout.rowEnd, i, readout.rowStep, readout.mirrorV);
    const Taps rows = TapsOf(base, readout.rowStep, readout.binning, readout.mirrorV, kArrayHeight);
    const size_t first = static_cast<size_t>(i) * width;
    const int32_t count = static_cast<int32_t>(std::min<size_t>(width, samples - first));
    // Gains are chosen by the parity of the array address, 0 to 3 for the four sites of a 2 x 2
    // cell, so a mirrored read-out still applies the gain of the site it reads.
    const int32_t rowParity = (rows.address[0] & 1) * 2;
    for (int32_t j = 0; j < count; ++j) {
      const Taps& cols = columns[j];
      uint32_t sum = 0;
      for (int32_t t = 0; t < rows.count; ++t) {
        const uint16_t* line = mosaic_.data() + static_cast<size_t>(rows.address[t]) * kArrayWidth;
        for (int32_t u = 0; u < cols.count; ++u) sum += line[cols.address[u]];
      }
      // At most 16 taps of 12 bits are summed, which fits 32 bits easily; the 64-bit type is for
      // the product with the gain.
      const uint64_t light = sum / static_cast<uint32_t>(rows.count * cols.count);
      const uint64_t scaled = light * readout.siteGain[rowParity + (cols.address[0] & 1)] / kUnitySiteGain;
      StoreSample(frame->data(), first + j, static_cast<uint32_t>(std::min<uint64_t>(scaled, kFullScale)),
                  readout.bytesPerSample);
    }
  }
  return frame;
}

std::vector<int16_t> MakeNoiseTable(int32_t amplitude, uint32_t seed) {
  std::vector<int16_t> table(kNoiseTableMask + 1);
  uint32_t state = seed != 0 ? seed : 1;
  for (int16_t& value : table) {
    // xorshift: cheap, seeded, the same on every platform.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Amplitude 10 takes the state modulo 21 and subtracts 10, giving -10 to 10; amplitude 0 gives
    // a table of zeros. The amplitude must not be negative and must fit int16_t.
    value = static_cast<int16_t>(static_cast<int32_t>(state % (2 * amplitude + 1)) - amplitude);
  }
  return table;
}

void ApplyFrameEffects(uint8_t* frame, const Readout& readout, const FrameEffects& effects, uint32_t frameNumber) {
  // Noise goes first so that the square drawn over it keeps one flat brightness.
  if (effects.noise != nullptr) ApplyNoise(frame, readout, effects.noise, frameNumber);
  if (effects.motion) ApplyMotion(frame, readout, frameNumber);
}

}  // namespace simcam
