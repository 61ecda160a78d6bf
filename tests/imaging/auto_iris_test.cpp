/*
 * Tests an automatic iris that judges a frame by the mean brightness of five regions and scales
 * the sensor's gain or exposure to suit. The arithmetic is checked first, with values at the edges
 * of its bands and limits. Whole runs then follow on frames painted region by region, with a fake
 * sensor that records what is set.
 */
#include "imaging/auto_iris.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/pipeline_fixture.h"
#include "imaging/reference_kernels.h"

namespace {

using reference::SetSample;

TEST(IrisFactor, DecidesByRegionBands) {
  const struct {
    int means[5];
    bool acts;
    double factor;
  } cases[] = {
      {{150, 150, 150, 150, 150}, false, 1.0},
      {{150, 90, 90, 90, 90}, true, 1.0 + 0.05 + 0.05 + 0.05 + 0.05},  // just above 1.2
      {{170, 210, 210, 130, 130}, true, 0.9 - 0.15 - 0.15},            // compares as <= 0.6
      {{30, 30, 30, 30, 30}, true, 1.1 + 0.1 + 0.1 + 0.1 + 0.1},
      {{201, 161, 100, 99, 49}, false, 0.85 - 0.1 + 0.0 + 0.05 + 0.1},
      {{160, 200, 160, 160, 160}, false, 0.9},
  };
  for (const auto& c : cases) {
    // The expected factors are written as sums in region order because the doubles must match
    // exactly, rounding included. In the second row, 150 gives 1.0 and four means of 90 add 0.05
    // each, landing just above 1.2, so the iris acts.
    EXPECT_EQ(IrisFactor(c.means), c.factor) << c.means[0];
    EXPECT_EQ(IrisActs(IrisFactor(c.means)), c.acts) << c.means[0];
  }
}

TEST(IrisFactor, NewGainAndExposure) {
  const double justAbove12 = 1.0 + 0.05 + 0.05 + 0.05 + 0.05;
  EXPECT_EQ(IrisExposure(500, justAbove12, 16383), 600);
  EXPECT_EQ(IrisExposure(1200, 1.1 + 0.1 + 0.1 + 0.1 + 0.1, 16383), 1800);
  EXPECT_EQ(IrisExposure(16000, 1.5, 16383), 16383);
  EXPECT_EQ(IrisExposure(1, 0.5, 16383), 1);
  // The 16-bit cut comes before the limit: 75000 - 65536 = 9464, which is below the maximum and so
  // stays.
  EXPECT_EQ(IrisExposure(50000, 1.5, 16383), 9464);  // 75000 kept to 16 bits
  // Plain scaling would give 2. The expected 5 fits a gain below 4 being scaled as 4, and so does
  // 3 at 1.21 giving 4 (4.84, cut).
  EXPECT_EQ(IrisGain(2, 1.25, 0, 127), 5);
  EXPECT_EQ(IrisGain(4, justAbove12, 0, 127), 4);
  EXPECT_EQ(IrisGain(3, 1.21, 0, 127), 4);
  EXPECT_EQ(IrisGain(100, 1.5, 0, 127), 127);
  EXPECT_EQ(IrisGain(10, 0.5, 0, 127), 5);
}

class FakeIris : public IrisControl {
 public:
  int32_t Gain() override { return gain; }
  int32_t MinGain() override { return 0; }
  int32_t MaxGain() override { return 127; }
  // The call is logged and the value also takes effect, so a later read returns what was set.
  void SetGain(int32_t g) override { gains.push_back(g), gain = g; }
  bool Exposure(int32_t* lines) override {
    *lines = exposure;
    // The output is filled in even on failure, so the code under test has to look at the result
    // before using it.
    return readable;
  }
  int32_t MaxExposure() override { return 16383; }
  void SetExposure(int32_t lines) override { exposures.push_back(lines), exposure = lines; }

  int32_t gain = 10, exposure = 500;
  bool readable = true;
  std::vector<int32_t> gains, exposures;
};

class AutoIrisTest : public PipelineTest {
 protected:
  int32_t Iris(FakeIris& iris, CDibImage* raw) {
    host.iris = &iris;
    return AutoIris(pipeline, host, live.autoIris, raw);
  }
  // Region k of a 100 x 50 frame filled with means[k] in displayed
  // coordinates; everything else stays 250 so only the regions count.
  std::unique_ptr<CDibImage> Frame(int bits, const int (&means)[5]) {
    auto raw = Image(100, 50, bits);
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 100; ++c) Put(*raw, r, c, 250);
    for (int k = 0; k < 5; ++k) {
      // Regions count rows from the top but the image stores them from the bottom, hence row 49 -
      // y in a frame 50 high.
      const DibRect region = IrisRegion(k, 100, 50);
      for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x) Put(*raw, 49 - y, x, means[k]);
    }
    return raw;
  }
  static void Put(CDibImage& raw, int memoryRow, int c, int v) {
    // 16-bit samples count with bits 2..9; bit 0 and 12 must not matter.
    if (raw.bitCount == 8)
      raw.Row(memoryRow)[c] = static_cast<uint8_t>(v);
    else
      SetSample<uint16_t>(raw, memoryRow, c, static_cast<uint16_t>((v << 2) | 1 | 0x1000));
  }
};

TEST_F(AutoIrisTest, RegionsAreInDisplayedCoordinates) {
  // The fractions are cut off: a tenth of 3856 is 385.6, giving 385, and a fifth of 2764 is 552.8,
  // giving 552.
  EXPECT_EQ(IrisRegion(0, 3856, 2764).left, 385);
  EXPECT_EQ(IrisRegion(0, 3856, 2764).bottom, 552);
  EXPECT_EQ(IrisRegion(2, 3856, 2764).right, 2120);
  EXPECT_EQ(IrisRegion(4, 3856, 2764).top, 2211);
}

TEST_F(AutoIrisTest, ExposureModeScalesTheExposure) {
  for (int bits : {8, 16}) {
    FakeIris iris;
    // A mean of 30 gives 1.1 for the first region and 0.1 for each of the other four. The factor
    // is 1.5, and 1200 becomes 1800.
    auto raw = Frame(bits, {30, 30, 30, 30, 30});
    live.autoIris = kAutoIrisExposure;
    iris.exposure = 1200;
    std::vector<std::pair<int, int>> shown;
    pipeline.SetAnalogDialogHook([&](int32_t id, int32_t v) { shown.emplace_back(id, v); });
    EXPECT_EQ(Iris(iris, raw.get()), 1);
    EXPECT_EQ(iris.exposures, std::vector<int32_t>{1800}) << bits;
    EXPECT_EQ(host.irisExposure, 1800);
    // The dialog hears of the new exposure exactly once per run.
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{kAnalogExposureEdit, 1800}}));
    EXPECT_TRUE(iris.gains.empty());
  }
}

TEST_F(AutoIrisTest, GainModeScalesTheGainAndItsCopies) {
  FakeIris iris;
  // 170 in the first region gives 0.9, the two 210s take off 0.15 each and the two 130s change
  // nothing, leaving 0.6.
  auto raw = Frame(8, {170, 210, 210, 130, 130});
  live.autoIris = kAutoIrisGain;
  iris.gain = 20;
  EXPECT_EQ(Iris(iris, raw.get()), 1);
  EXPECT_EQ(iris.gains, std::vector<int32_t>{12});  // trunc(20 x 0.6)
  EXPECT_EQ(host.irisGain, 12);
}

TEST_F(AutoIrisTest, BalancedFramesAndOtherModesChangeNothing) {
  FakeIris iris;
  auto balanced = Frame(16, {150, 150, 150, 150, 150});
  live.autoIris = kAutoIrisExposure;
  // The result is 1 although nothing was adjusted: it tells that the mode was handled, not that
  // the sensor changed.
  EXPECT_EQ(Iris(iris, balanced.get()), 1);
  auto dark = Frame(8, {30, 30, 30, 30, 30});
  for (int mode : {0, 3, -1}) {
    live.autoIris = mode;
    // This frame would call for a change, so the 0 comes from the mode alone.
    EXPECT_EQ(Iris(iris, dark.get()), 0);
  }
  live.autoIris = kAutoIrisGain;
  EXPECT_EQ(Iris(iris, nullptr), 0);
  // An exposure that cannot be read is not replaced.
  live.autoIris = kAutoIrisExposure;
  iris.readable = false;
  EXPECT_EQ(Iris(iris, dark.get()), 1);
  // The same fake served the calls above, so the empty lists speak for those too.
  EXPECT_TRUE(iris.exposures.empty());
  EXPECT_TRUE(iris.gains.empty());
  // Without a sensor to adjust the iris does nothing.
  host.iris = nullptr;
  EXPECT_EQ(AutoIris(pipeline, host, kAutoIrisExposure, dark.get()), 0);
}

}  // namespace
