#include "imaging/white_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/pipeline_fixture.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

namespace {

using reference::SetSample;

// A raw frame whose red, green and blue sites (phase 0) hold the given values.
void FillSites(CDibImage& raw, int red, int green, int blue) {
  for (int r = 0; r < raw.height; ++r) {
    for (int c = 0; c < raw.width; ++c) {
      const char color = reference::BayerColour(0, r, c);
      const int v = color == 'R' ? red : color == 'G' ? green : blue;
      if (raw.bitCount == 8)
        raw.Row(r)[c] = static_cast<uint8_t>(v);
      else
        SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(v));
    }
  }
}

BayerMeansBlock Means(CDibImage& raw, int phase, int32_t* result = nullptr, const DibRect* rect = nullptr) {
  BayerMeansBlock block{-1, -1, -1, phase};
  BayerMeansBlock* pointer = &block;
  // A rectangle is measured in place, at its own corner of the image.
  const int32_t r = CDibImage::Run(&raw, raw.bitCount == 8 ? BayerMeans8 : BayerMeans16, &raw, rect,
                                   rect ? rect->left : 0, rect ? rect->top : 0, &pointer, nullptr);
  if (result) *result = r;
  return block;
}

TEST(BayerMeans, GainsBringRedAndBlueToGreen) {
  const struct {
    int bits, red, green, blue, redGain, blueGain;
  } cases[] = {
      {8, 90, 90, 90, 100, 100},
      {8, 50, 100, 200, 200, 50},
      {16, 800, 1600, 3200, 200, 50},
      {8, 20, 100, 100, 499, 100},
  };
  for (const auto& c : cases) {
    CDibImage raw;
    ASSERT_EQ(raw.Create(7, 6, c.bits), 1);
    FillSites(raw, c.red, c.green, c.blue);
    const BayerMeansBlock block = Means(raw, 0);
    EXPECT_EQ(block.red, c.redGain) << c.red;
    EXPECT_EQ(block.green, 100);
    EXPECT_EQ(block.blue, c.blueGain) << c.blue;
  }
}

TEST(BayerMeans, ColoursOfARectangleFollowTheFramePosition) {
  // Rectangles in displayed coordinates on a 7 x 6 frame; odd corners shift both parities.
  const DibRect rects[] = {{0, 0, 7, 6}, {1, 0, 6, 5}, {0, 1, 5, 6}, {1, 1, 6, 4}, {3, 2, 7, 5}};
  for (int bits : {8, 16}) {
    CDibImage raw;
    ASSERT_EQ(raw.Create(7, 6, bits), 1);
    FillSites(raw, 50, 100, 200);
    for (const DibRect& rect : rects) {
      const BayerMeansBlock block = Means(raw, 0, nullptr, &rect);
      EXPECT_EQ(block.red, 200) << bits << ": " << rect.left << "," << rect.top;
      EXPECT_EQ(block.blue, 50) << bits << ": " << rect.left << "," << rect.top;
    }
  }
}

TEST(BayerMeans, AnEmptyColourGivesNoGains) {
  CDibImage raw;
  ASSERT_EQ(raw.Create(6, 6, 8), 1);
  FillSites(raw, 0, 100, 100);
  int32_t result = -1;
  const BayerMeansBlock block = Means(raw, 0, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(block.red, -1);
}

// The sums of every site, by colour, against a plain count, on every
// vector path: wide rows of the largest samples (the row sums run in 32-bit
// parts), odd widths and rows ending inside a vector, bands in any order;
// with a place per band, some bands run twice.
class BayerSumBandsOnEachPath : public OnSimdPath<> {};
ZINTOR_ON_EVERY_SIMD_PATH(BayerSumBandsOnEachPath);

TEST_P(BayerSumBandsOnEachPath, SumEverySiteInAnyBandOrder) {
  std::mt19937 rng(5);
  for (int bits : {8, 16}) {
    for (int width : {1, 7, 65, 130, 4099}) {
      for (bool perBand : {false, true}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << (perBand ? ", per band" : ""));
        const int phase = width % 4;
        CDibImage raw;
        ASSERT_EQ(raw.Create(width, 53, bits), 1);
        const int top = bits == 8 ? 255 : 65535;
        uint64_t sum[3] = {}, count[3] = {};
        for (int r = 0; r < raw.height; ++r) {
          for (int c = 0; c < raw.width; ++c) {
            const int v = r % 3 == 0 ? top : std::uniform_int_distribution<int>(0, top)(rng);
            if (bits == 8)
              raw.Row(r)[c] = static_cast<uint8_t>(v);
            else
              SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(v));
            const char colour = reference::BayerColour(phase, r, c);
            const int i = colour == 'R' ? 0 : colour == 'G' ? 1 : 2;
            sum[i] += static_cast<uint64_t>(v), ++count[i];
          }
        }
        std::vector<BayerSums> bands;
        const BayerSumBands sums(raw, phase, perBand ? &bands : nullptr);
        std::vector<int> order;
        for (int first = 0; first < raw.height; first += kMinBandRows) order.push_back(first);
        std::shuffle(order.begin(), order.end(), rng);
        if (perBand) order.insert(order.end(), order.begin(), order.begin() + 2);
        for (int first : order) sums(first, std::min(first + kMinBandRows, raw.height));
        const BayerSums total = sums.Total();
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(total.sum[i], sum[i]) << "colour " << i;
          EXPECT_EQ(total.count[i], count[i]) << "colour " << i;
        }
      }
    }
  }
}

class WhiteBalance : public PipelineTest {
 protected:
  // On this frame's copy of the settings; what it measures reaches `live` through the host.
  int32_t Balance(CDibImage* color, CDibImage* raw) {
    FrameImageSettings frame = live.image;
    return WhiteBalanceDemosaic(pipeline, host, frame, color, raw, Phase());
  }
};

TEST_F(WhiteBalance, AutomaticGainsAreMeasuredCappedAndUsed) {
  auto raw = Image(10, 8, 8), color = Image(10, 8, 24);
  FillSites(*raw, 20, 100, 200);
  live.image.bayerMode = 0;
  live.image.bayerGainAuto = 1;
  int refreshed = 0;
  pipeline.SetImageDialogHook([&] { ++refreshed; });
  EXPECT_EQ(Balance(color.get(), raw.get()), 1);
  EXPECT_EQ(live.image.bayerGainRed, 400);
  EXPECT_EQ(live.image.bayerGainGreen, 100);
  EXPECT_EQ(live.image.bayerGainBlue, 50);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(live.image.bayerGainAuto, 1);  // "All frames" stays on
  // The demosaic ran with the new gains: red 20 x 4 = 80, blue 200 / 2 = 100.
  EXPECT_EQ(color->Row(4)[3 * 5], 100);
  EXPECT_EQ(color->Row(4)[3 * 5 + 1], 100);
  EXPECT_EQ(color->Row(4)[3 * 5 + 2], 80);
}

TEST_F(WhiteBalance, OnceSwitchesItselfOff) {
  auto raw = Image(10, 8, 16), color = Image(10, 8, 48);
  FillSites(*raw, 1000, 1000, 1000);
  live.image.bayerGainRed = 250;
  live.image.bayerGainAuto = 1;
  live.image.bayerGainOnce = 1;
  live.image.bayerGainOnceArmed = 1;
  Balance(color.get(), raw.get());
  EXPECT_EQ(live.image.bayerGainRed, 100);
  EXPECT_EQ(live.image.bayerGainAuto, 0);
  EXPECT_EQ(live.image.bayerGainOnce, 0);
  EXPECT_EQ(live.image.bayerGainOnceArmed, 0);
  live.image.bayerGainRed = 300;
  Balance(color.get(), raw.get());
  EXPECT_EQ(live.image.bayerGainRed, 300);
}

TEST_F(WhiteBalance, PhaseFollowsTheMirrors) {
  // bayerMode 0 with both mirrors is phase 3: the site at (0, 1) is red.
  auto raw = Image(8, 8, 8), color = Image(8, 8, 24);
  live.image.bayerMode = 0;
  live.mirrorH = 1;
  live.mirrorV = 1;
  raw->Row(0)[1] = 160;
  Balance(color.get(), raw.get());
  EXPECT_EQ(color->Row(1)[3 * 2 + 2], 90);  // 9/16 of 160 at an output whose block holds it
  EXPECT_EQ(color->Row(1)[3 * 2], 0);
}

}  // namespace
