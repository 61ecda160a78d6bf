/*
 * Checks the conversion of a Bayer raw image to a colour image, at 8 and 16 bits per sample. The
 * image tests build a raw frame, pass it through RunDemosaic, which runs an interior and then a
 * border pass, and compare the result with a plain reference kernel, with hand-computed pixels or
 * with a second run. The pooled and banded tests only show that two ways of running agree, so the
 * correctness of the pixels rests on the others. Tests written with TEST_P repeat on each SIMD
 * path, those written with TEST run once, and the BayerPhase ones check phase and gain arithmetic
 * without an image.
 */
#include "imaging/demosaic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

namespace {

using reference::Bgr;

// Gains are percentages, so 100 leaves a channel unchanged.
struct DemosaicRun {
  int phase, red, green, blue;
};

// Runs both passes from raw into out, the way the white-balance step does.
void RunDemosaic(CDibImage& out, CDibImage& raw, const DemosaicRun& run, BandPool* pool = nullptr) {
  DemosaicBlock block{run.phase, run.red, run.green, run.blue};
  // Run is given the address of a pointer to the parameters, and &block alone is a temporary
  // without an address, hence the named pointer.
  DemosaicBlock* blockPtr = &block;
  OpContext context{pool, nullptr};
  const bool deep = raw.bitCount == 16;
  // ASSERT_EQ returns from this helper only, so after a failure here the calling test still goes
  // on to its own comparisons.
  ASSERT_EQ(
      CDibImage::Run(&out, deep ? DemosaicInterior16 : DemosaicInterior8, &raw, nullptr, 0, 0, &blockPtr, &context), 1);
  ASSERT_EQ(CDibImage::Run(&out, deep ? DemosaicBorder16 : DemosaicBorder8, &raw, nullptr, 0, 0, &blockPtr, &context),
            1);
}

// Fits only images with 8-bit channels. Bytes lie in blue, green, red order, and the fourth byte
// of a 32-bit pixel is ignored.
Bgr Pixel8(const CDibImage& image, int r, int c) {
  const uint8_t* p = image.Row(r) + c * image.BytesPerPixel();
  return Bgr{p[0], p[1], p[2]};
}

class DemosaicOnEachPath : public OnSimdPath<> {};
ZINTOR_ON_EVERY_SIMD_PATH(DemosaicOnEachPath);

TEST_P(DemosaicOnEachPath, MatchesTheReferenceOnRandomFrames) {
  std::mt19937 rng(20240611);
  // Odd widths such as 33 and 261 leave columns over after whole vectors, and the small sizes are
  // mostly border.
  const int sizes[][2] = {{4, 4}, {5, 5}, {6, 7}, {9, 6}, {33, 17}, {40, 9}, {64, 12}, {127, 8}, {130, 11}, {261, 7}};
  const int gains[] = {0, 37, 100, 101, 128, 256, 399, 400};
  std::uniform_int_distribution<int> pick(0, 7);
  for (int rawBits : {8, 16}) {
    for (int outBits : rawBits == 8 ? std::vector<int>{24, 32} : std::vector<int>{48, 64}) {
      for (const auto& size : sizes) {
        for (int phase = 0; phase < 4; ++phase) {
          SCOPED_TRACE(testing::Message()
                       << rawBits << "->" << outBits << " " << size[0] << "x" << size[1] << " phase " << phase);
          CDibImage raw, out, expected;
          ASSERT_EQ(raw.Create(size[0], size[1], rawBits), 1);
          ASSERT_EQ(out.Create(size[0], size[1], outBits), 1);
          // 16-bit frames get 12-bit samples and, every other time, the full
          // range that flat-field output reaches, so both saturate.
          reference::FillRandom(raw, rng, rawBits == 8 ? 255 : (phase & 1) ? 65535 : 4095);
          // Output and expectation start from the same random content, so a pixel that a pass
          // fails to write shows up as a difference instead of matching by luck.
          reference::FillRandom(out, rng, rawBits == 8 ? 255 : 65535);
          ASSERT_EQ(expected.CreateLike(&out), 1);
          std::memcpy(expected.bits, out.bits, out.ImageBytes());
          // Green stays at 100 because the reference kernel takes only a red and a blue gain.
          const DemosaicRun run{phase, gains[pick(rng)], 100, gains[pick(rng)]};
          SCOPED_TRACE(testing::Message() << "gains " << run.red << "/" << run.blue);
          if (rawBits == 8)
            reference::Demosaic<uint8_t>(raw, expected, phase, run.red, run.blue);
          else
            reference::Demosaic<uint16_t>(raw, expected, phase, run.red, run.blue);
          RunDemosaic(out, raw, run);
          ASSERT_TRUE(reference::SamePixels(out, expected)) << reference::FirstDifference(out, expected);
        }
      }
    }
  }
}

TEST_P(DemosaicOnEachPath, PoolGivesTheSameImage) {
  std::mt19937 rng(7);
  BandPool pool(3);
  for (int rawBits : {8, 16}) {
    CDibImage raw, single, pooled;
    ASSERT_EQ(raw.Create(301, 203, rawBits), 1);
    ASSERT_EQ(single.Create(301, 203, rawBits == 8 ? 24 : 64), 1);
    ASSERT_EQ(pooled.CreateLike(&single), 1);
    reference::FillRandom(raw, rng, rawBits == 8 ? 255 : 4095);
    RunDemosaic(single, raw, {1, 150, 100, 80});
    RunDemosaic(pooled, raw, {1, 150, 100, 80}, &pool);
    EXPECT_TRUE(reference::SamePixels(single, pooled)) << reference::FirstDifference(single, pooled);
  }
}

// One run of bands gives the pixels of the two passes, and the follow-up
// sees every row once, after the row is final.
TEST_P(DemosaicOnEachPath, FrameInBandsEqualsThePassPair) {
  std::mt19937 rng(17);
  BandPool pool(3);
  const int sizes[][2] = {{3, 3}, {97, 70}, {301, 203}};
  for (int rawBits : {8, 16}) {
    for (const auto& size : sizes) {
      // The cast gives both list elements the type BandPool*, without which the list type could
      // not be deduced.
      for (BandPool* p : {static_cast<BandPool*>(nullptr), &pool}) {
        SCOPED_TRACE(testing::Message() << rawBits << " bits " << size[0] << "x" << size[1] << " pool " << (p != nullptr));
        CDibImage raw, pair, banded;
        ASSERT_EQ(raw.Create(size[0], size[1], rawBits), 1);
        ASSERT_EQ(pair.Create(size[0], size[1], rawBits == 8 ? 32 : 48), 1);
        ASSERT_EQ(banded.CreateLike(&pair), 1);
        reference::FillRandom(raw, rng, rawBits == 8 ? 255 : 4095);
        const DemosaicRun run{2, 130, 100, 90};
        RunDemosaic(pair, raw, run);
        // Atomic counters, because with a pool the follow-up can run on several threads at once.
        std::vector<std::atomic<int>> seen(size[1]);
        std::atomic<bool> rowsFinal{true};
        const auto after = [&](int32_t first, int32_t end) {
          const size_t bytes = static_cast<size_t>(pair.width) * pair.BytesPerPixel();
          for (int32_t r = first; r < end; ++r) {
            seen[r]++;
            // Compares during the run, not after it: a row handed over before its last write
            // differs from the finished pair image here, though it would look right at the end.
            if (std::memcmp(banded.Row(r), pair.Row(r), bytes) != 0) rowsFinal = false;
          }
        };
        const BandBody afterRows(after);
        ASSERT_TRUE(DemosaicFrame(banded, raw, DemosaicBlock{run.phase, run.red, run.green, run.blue}, p, &afterRows));
        EXPECT_TRUE(rowsFinal.load());
        // A row left out would count 0 and a row in two overlapping bands 2.
        for (int r = 0; r < size[1]; ++r) ASSERT_EQ(seen[r].load(), 1) << r;
        ASSERT_TRUE(reference::SamePixels(banded, pair)) << reference::FirstDifference(banded, pair);
      }
    }
  }
}

// The expected pixel is in blue, green, red order, so the red gain acts on its last number. For
// value 90 with gains 0 and 150, blue is (192 x 1440) >> 11 = 135 and red is 0.
struct UniformCase {
  int value, redGain, blueGain;
  Bgr expected;
};

TEST_P(DemosaicOnEachPath, UniformFramesIncludingBordersAndSaturation) {
  const UniformCase cases[] = {
      {100, 100, 100, {100, 100, 100}}, {200, 200, 100, {200, 200, 255}},  // 256 x 3200 = 819,200 >= 0x80000
      {100, 101, 100, {100, 100, 100}},                                    // m = 129: (129 x 1600) >> 11 = 100
      {255, 100, 400, {255, 255, 255}}, {90, 0, 150, {135, 90, 0}},
      {50, 1000, 100, {50, 50, 255}},  // a stored gain beyond 400: (1280 x 800) >> 11 = 500
      {50, 1599, 100, {50, 50, 255}},  {1, 1601, 100, {1, 1, 16}},  // the last vector gain, the first scalar one
      {1, 1000000, -7, {0, 1, 255}},   // a negative gain is 0
  };
  // The wider frame puts the gains up to the vector limit through every vector width.
  for (int width : {12, 141}) {
    for (const auto& c : cases) {
      // With every site equal, the phase must not change the result.
      for (int phase = 0; phase < 4; ++phase) {
        CDibImage raw, out;
        ASSERT_EQ(raw.Create(width, 9, 8), 1);
        ASSERT_EQ(out.Create(width, 9, 24), 1);
        std::memset(raw.bits, c.value, raw.ImageBytes());
        RunDemosaic(out, raw, {phase, c.redGain, 100, c.blueGain});
        for (int r = 0; r < 9; ++r)
          for (int col = 0; col < width; ++col) ASSERT_EQ(Pixel8(out, r, col), c.expected) << r << "," << col;
      }
    }
  }
}

// A gain of 200 doubles 40000 to 80000, which must clamp to 65535 rather than wrap to 14464.
TEST_P(DemosaicOnEachPath, SixteenBitSaturatesAt65535) {
  CDibImage raw, out;
  ASSERT_EQ(raw.Create(8, 8, 16), 1);
  ASSERT_EQ(out.Create(8, 8, 48), 1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) reference::SetSample<uint16_t>(raw, r, c, 40000);
  RunDemosaic(out, raw, {2, 200, 100, 100});
  for (int r = 0; r < 8; ++r) {
    // The column index counts samples, not pixels: 3 to 5 are the three channels of the second
    // pixel.
    EXPECT_EQ(reference::Sample<uint16_t>(out, r, 3), 40000);  // blue
    EXPECT_EQ(reference::Sample<uint16_t>(out, r, 4), 40000);  // green
    EXPECT_EQ(reference::Sample<uint16_t>(out, r, 5), 65535);  // red: 256 x 640000 >= 0x8000000
  }
}

TEST(Demosaic, ARedSiteWeighsNineSixteenthsAtTheNearestOutputs) {
  // Phase 0: red sits at odd rows, even columns.
  CDibImage raw, out;
  ASSERT_EQ(raw.Create(16, 16, 8), 1);
  ASSERT_EQ(out.Create(16, 16, 24), 1);
  // The only sample set; the zero expectations rely on Create handing out a cleared image.
  raw.Row(7)[8] = 160;
  RunDemosaic(out, raw, {0, 100, 100, 100});
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      // Outputs lie half a pixel off the raw grid, so the site at row 7 is equally near output
      // rows 7 and 8. Each axis weighs 3/4 there and 1/4 one row further out. The product gives
      // 160 x 9 / 16 = 90 at the nearest four outputs, 30 beside them and 10 at the corners.
      const int dr = (r == 7 || r == 8) ? 3 : (r == 6 || r == 9) ? 1 : 0;
      const int dc = (c == 8 || c == 9) ? 3 : (c == 7 || c == 10) ? 1 : 0;
      EXPECT_EQ(Pixel8(out, r, c).red, 160 * dr * dc / 16) << r << "," << c;
      EXPECT_EQ(Pixel8(out, r, c).green, 0);
    }
  }
}

// A 1x1 frame holds a single Bayer site, yet all three channels must still come out as 60.
TEST(Demosaic, TinyFramesStayInside) {
  for (int w = 1; w <= 4; ++w) {
    for (int h = 1; h <= 4; ++h) {
      CDibImage raw, out;
      ASSERT_EQ(raw.Create(w, h, 8), 1);
      ASSERT_EQ(out.Create(w, h, 24), 1);
      std::memset(raw.bits, 60, raw.ImageBytes());
      RunDemosaic(out, raw, {3, 100, 100, 100});
      EXPECT_EQ(Pixel8(out, h - 1, w - 1), (Bgr{60, 60, 60})) << w << "x" << h;
    }
  }
}

TEST(BayerPhase, MirrorsSwapRowAndColumnParity) {
  // Indexed by mode, then vertical, then horizontal mirror, while the call takes horizontal first.
  // A vertical mirror flips bit 0 of the phase and a horizontal one bit 1, so mode 1 with both
  // becomes 2.
  const int expected[4][2][2] = {{{0, 2}, {1, 3}}, {{1, 3}, {0, 2}}, {{2, 0}, {3, 1}}, {{3, 1}, {2, 0}}};
  for (int mode = 0; mode < 4; ++mode)
    for (int v = 0; v < 2; ++v)
      for (int h = 0; h < 2; ++h) EXPECT_EQ(MirroredPhase(mode, h, v), expected[mode][v][h]) << mode << v << h;
  // Each phase's layout reproduces the phase table.
  for (int phase = 0; phase < 4; ++phase) {
    const BayerLayout layout = BayerLayout::Of(phase);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        // The colour's numeric value indexes the string, so this also pins the order red 0, green
        // 1, blue 2.
        const char letter = "RGB"[static_cast<int>(layout.ColorAt(y, x))];
        EXPECT_EQ(letter, reference::BayerColour(phase, y, x)) << phase << y << x;
      }
    }
  }
}

// The multiplier is gain x 128 / 100 rounded down: 101 gives 129.28, hence 129.
TEST(BayerPhase, GainMultiplierTruncates) {
  EXPECT_EQ(GainMultiplier(100), 128);
  EXPECT_EQ(GainMultiplier(101), 129);
  EXPECT_EQ(GainMultiplier(200), 256);
  EXPECT_EQ(GainMultiplier(3), 3);
  EXPECT_EQ(GainMultiplier(400), 512);
  EXPECT_EQ(GainMultiplier(-5), 0);
  EXPECT_EQ(GainMultiplier(100000), 128000u);
  // The result exceeds the signed 32-bit range, so both the product and the return value need a
  // wider or unsigned type.
  EXPECT_EQ(GainMultiplier(INT32_MAX), 2748779068u);
}

}  // namespace
