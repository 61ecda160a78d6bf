#include "imaging/hot_pixel_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/band_pool.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

namespace {

using reference::Sample;
using reference::SetSample;

class HotPixelFilter8OnEachPath : public OnSimdPath<> {};
ZINTOR_ON_EVERY_SIMD_PATH(HotPixelFilter8OnEachPath);

TEST_P(HotPixelFilter8OnEachPath, ReplacesABrightColouredOutlierOnly) {
  HotPixelFilter filter;
  for (int value : {200, 125}) {
    CDibImage raw;
    ASSERT_TRUE(reference::MakeUniform(raw, 12, 12, 8, 100));
    raw.Row(6)[5] = static_cast<uint8_t>(value);
    const int replaced = filter.Run8(raw, HotPixelBlock{3, 100, 100, 100, kHotPixelThreshold8}, nullptr);
    EXPECT_EQ(replaced, value == 200 ? 1 : 0);
    EXPECT_EQ(raw.Row(6)[5], value == 200 ? 100 : 125);
  }
}

class HotPixelFilter16OnEachPath : public OnSimdPath<> {};
ZINTOR_ON_EVERY_SIMD_PATH(HotPixelFilter16OnEachPath);

TEST_P(HotPixelFilter16OnEachPath, ReplacesOnlyIsolatedOutliers) {
  HotPixelFilter filter;
  for (bool brightNeighbour : {false, true}) {
    CDibImage raw;
    ASSERT_TRUE(reference::MakeUniform(raw, 10, 10, 16, 1200));
    SetSample<uint16_t>(raw, 5, 5, 3000);
    if (brightNeighbour) SetSample<uint16_t>(raw, 4, 6, 2800);
    filter.Run16(raw, kHotPixelThreshold16, nullptr);
    EXPECT_EQ(Sample<uint16_t>(raw, 5, 5), brightNeighbour ? 3000 : 1200);
  }
}

// Frames with many outliers, in clusters, so that replacements feed into
// the decisions of the pixels after them.
void FillSpeckled(CDibImage& raw, std::mt19937& rng, int base, int spread, int outlier) {
  std::uniform_int_distribution<int> noise(-spread, spread), pick(0, 19);
  const bool words = raw.bitCount == 16;
  for (int r = 0; r < raw.height; ++r) {
    for (int c = 0; c < raw.width; ++c) {
      int v = base + noise(rng);
      if (pick(rng) == 0) v = outlier + noise(rng);
      if (words)
        SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(std::clamp(v, 0, 65535)));
      else
        raw.Row(r)[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

TEST_P(HotPixelFilter8OnEachPath, MatchesTheInOrderReference) {
  std::mt19937 rng(99);
  HotPixelFilter filter;
  BandPool pool(3);
  const int sizes[][2] = {{5, 5}, {6, 9}, {19, 7}, {33, 20}, {64, 31}, {101, 40}};
  for (const auto& size : sizes) {
    for (int phase = 0; phase < 4; ++phase) {
      for (int gains : {0, 1, 2, 3}) {
        // 3: a stored red gain beyond the setters' range
        const int red = gains == 0 ? 100 : gains == 1 ? 400 : gains == 2 ? 0 : 1000, blue = gains == 2 ? 250 : 100;
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " phase " << phase << " gains " << red << "/"
                                        << blue);
        CDibImage raw, expected;
        ASSERT_EQ(raw.Create(size[0], size[1], 8), 1);
        FillSpeckled(raw, rng, 90, 20, 230);
        ASSERT_EQ(expected.CreateLike(&raw), 1);
        std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
        const int expectedCount = reference::HotPixels8(expected, phase, red, blue, kHotPixelThreshold8);
        const int count =
            filter.Run8(raw, HotPixelBlock{phase, red, 100, blue, kHotPixelThreshold8}, gains == 1 ? &pool : nullptr);
        EXPECT_EQ(count, expectedCount);
        ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
      }
    }
  }
}

TEST_P(HotPixelFilter16OnEachPath, MatchesTheInOrderReference) {
  std::mt19937 rng(98);
  HotPixelFilter filter;
  BandPool pool(2);
  const int sizes[][2] = {{5, 5}, {12, 8}, {17, 17}, {40, 23}, {77, 30}};
  for (const auto& size : sizes) {
    for (int spread : {100, 600}) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " spread " << spread);
      CDibImage raw, expected;
      ASSERT_EQ(raw.Create(size[0], size[1], 16), 1);
      FillSpeckled(raw, rng, 1200, spread, 2400 + spread);
      ASSERT_EQ(expected.CreateLike(&raw), 1);
      std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
      const int expectedCount = reference::HotPixels16(expected, kHotPixelThreshold16);
      EXPECT_EQ(filter.Run16(raw, kHotPixelThreshold16, spread == 600 ? &pool : nullptr), expectedCount);
      ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
    }
  }
}

// A replaced pixel lowers the mean of the same-colour pixel two columns or
// rows further on, which only then becomes an outlier.
TEST_P(HotPixelFilter16OnEachPath, AReplacementDecidesThePixelsAfterIt) {
  HotPixelFilter filter;
  for (bool vertical : {false, true}) {
    CDibImage raw;
    ASSERT_TRUE(reference::MakeUniform(raw, 12, 12, 16, 1200));
    SetSample<uint16_t>(raw, 5, 5, 3200);
    SetSample<uint16_t>(raw, vertical ? 7 : 5, vertical ? 5 : 7, 2000);
    // Alone, the second pixel sits 300 above its mean (1700).
    EXPECT_EQ(filter.Run16(raw, kHotPixelThreshold16, nullptr), 2);
    EXPECT_EQ(Sample<uint16_t>(raw, 5, 5), 1400);
    EXPECT_EQ(Sample<uint16_t>(raw, vertical ? 7 : 5, vertical ? 5 : 7), 1250);
  }
}

TEST(HotPixelFilter, ReusesItsBuffersAcrossSizes) {
  HotPixelFilter filter;
  std::mt19937 rng(1);
  for (int w : {40, 9, 130, 40}) {
    CDibImage raw, expected;
    ASSERT_EQ(raw.Create(w, 12, 8), 1);
    FillSpeckled(raw, rng, 60, 10, 250);
    ASSERT_EQ(expected.CreateLike(&raw), 1);
    std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
    reference::HotPixels8(expected, 1, 100, 100, kHotPixelThreshold8);
    filter.Run8(raw, HotPixelBlock{1, 100, 100, 100, kHotPixelThreshold8}, nullptr);
    EXPECT_TRUE(reference::SamePixels(raw, expected)) << w;
  }
}

}  // namespace
