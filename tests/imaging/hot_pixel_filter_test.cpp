#include "imaging/hot_pixel_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/demosaic.h"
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

// Wide frames for every vector width and its last, overlapping vector, rows
// ending at and just past a word of columns, thresholds at and beyond the
// ends of the sample range, and noise far wider than the threshold, so that
// most pixels decide after a replacement before them (a dense frame), on
// samples pinned at 0 and 65535.
TEST_P(HotPixelFilter16OnEachPath, MatchesTheInOrderReference) {
  std::mt19937 rng(98);
  HotPixelFilter filter;
  BandPool pool(2);
  const int sizes[][2] = {{5, 5}, {12, 8}, {17, 17}, {40, 23}, {66, 12}, {67, 9}, {77, 30}, {131, 9}};
  const struct {
    int spread, outlier, threshold;
  } cases[] = {{100, 2500, 480},   {600, 3000, 480},    {300, 60000, 1},      {300, 60000, 0},
               {300, 60000, 65535}, {300, 60000, 65536}, {300, 60000, 70000},  {1600, 2500, 480},
               {3000, 64000, 480},  {40000, 30000, 480}, {40000, 30000, 20000}};
  for (const auto& size : sizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " spread " << c.spread << " threshold "
                                      << c.threshold);
      CDibImage raw, expected;
      ASSERT_EQ(raw.Create(size[0], size[1], 16), 1);
      FillSpeckled(raw, rng, 1200, c.spread, c.outlier);
      ASSERT_EQ(expected.CreateLike(&raw), 1);
      std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
      const int expectedCount = reference::HotPixels16(expected, c.threshold);
      EXPECT_EQ(filter.Run16(raw, c.threshold, c.spread == 600 ? &pool : nullptr), expectedCount);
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

// A row of same-colour samples just too little above their mean after one
// bright sample: each becomes an outlier only once the one before it in the
// row is fixed, so the chain runs across the row's words of columns, from
// even and from odd columns, and ends where the row does or before it.
// With more outliers two rows up, the filter screens the columns the chain
// reaches; filtering the frame a second time, it finds the candidates and
// the columns they may reach in one pass.
TEST_P(HotPixelFilter16OnEachPath, AChainOfReplacementsRunsAlongTheRow) {
  HotPixelFilter filter;
  for (int width : {200, 131, 68}) {
    for (int head = 2; head < 6; ++head) {
      for (int variant = 0; variant < 4; ++variant) {
        const bool toTheEnd = variant & 1, screened = variant & 2;
        SCOPED_TRACE(testing::Message() << "width " << width << " head " << head << (toTheEnd ? " to the end" : "")
                                        << (screened ? " screened" : ""));
        CDibImage raw, expected;
        ASSERT_TRUE(reference::MakeUniform(raw, width, 9, 16, 1200));
        // Alone, a link sits 479 above its mean, (2 x 2158 + 2 x 1200) / 4.
        SetSample<uint16_t>(raw, 5, head, 4000);
        const int last = toTheEnd ? width - 3 : width - 20;
        for (int c = head + 2; c <= last; c += 2) SetSample<uint16_t>(raw, 5, c, 2158);
        // In the other colour's columns, so that no link's mean reads them.
        for (int c = 10 + ((head + 1) & 1); screened && c < width - 3; c += 6) SetSample<uint16_t>(raw, 3, c, 4000);
        CDibImage frame;
        ASSERT_EQ(expected.CreateLike(&raw), 1);
        ASSERT_EQ(frame.CreateLike(&raw), 1);
        std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
        std::memcpy(frame.bits, raw.bits, raw.ImageBytes());
        const int expectedCount = reference::HotPixels16(expected, kHotPixelThreshold16);
        ASSERT_GE(expectedCount, (last - head) / 2);  // the whole chain
        for (int run = 0; run < (screened ? 2 : 1); ++run) {
          std::memcpy(raw.bits, frame.bits, raw.ImageBytes());
          EXPECT_EQ(filter.Run16(raw, kHotPixelThreshold16, nullptr), expectedCount) << "run " << run;
          ASSERT_TRUE(reference::SamePixels(raw, expected))
              << "run " << run << ": " << reference::FirstDifference(raw, expected);
        }
      }
    }
  }
}

// Outliers side by side and in blocks, so that fixes change the colour
// estimates and means of the candidates next to them.
void FillClusters(CDibImage& raw, std::mt19937& rng, int base, int spread, int outlier, int perThousand) {
  FillSpeckled(raw, rng, base, spread, base);
  std::uniform_int_distribution<int> pick(0, 999), size(1, 4), noise(-spread, spread);
  for (int r = 0; r < raw.height; ++r) {
    for (int c = 0; c < raw.width; ++c) {
      if (pick(rng) >= perThousand) continue;
      const int rows = size(rng), cols = size(rng);
      for (int y = r; y < std::min(r + rows, raw.height); ++y)
        for (int x = c; x < std::min(c + cols, raw.width); ++x)
          raw.Row(y)[x] = static_cast<uint8_t>(std::clamp(outlier + noise(rng), 0, 255));
    }
  }
}

// Frames wide enough for every vector width and its last, overlapping
// vector, with sparse, dense and clustered outliers and ones about as far
// above their mean as the threshold, and thresholds at and beyond the ends
// of the sample range.
TEST_P(HotPixelFilter8OnEachPath, MatchesTheReferenceOnWideFramesAndAnyThreshold) {
  std::mt19937 rng(7);
  HotPixelFilter filter;
  BandPool pool(3);
  const int sizes[][2] = {{37, 9}, {70, 8}, {131, 11}, {260, 7}};
  const struct {
    const char* name;
    int outlier, perThousand;
  } fills[] = {{"sparse", 240, 5}, {"dense", 230, 150}, {"clustered", 250, 40}, {"near the threshold", 120, 100}};
  for (const auto& size : sizes) {
    for (const auto& fill : fills) {
      for (int threshold : {30, 1, 0, -300, 255, 256, 400}) {
        const int phase = std::uniform_int_distribution<int>(0, 3)(rng);
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " " << fill.name << " threshold "
                                        << threshold << " phase " << phase);
        CDibImage raw, expected;
        ASSERT_EQ(raw.Create(size[0], size[1], 8), 1);
        FillClusters(raw, rng, 80, 15, fill.outlier, fill.perThousand);
        ASSERT_EQ(expected.CreateLike(&raw), 1);
        std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
        const int expectedCount = reference::HotPixels8(expected, phase, 100, 100, threshold);
        const int count =
            filter.Run8(raw, HotPixelBlock{phase, 100, 100, 100, threshold}, threshold == 30 ? &pool : nullptr);
        EXPECT_EQ(count, expectedCount);
        ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
      }
    }
  }
}

// Outliers exactly `threshold` above their mean on a flat field whose
// samples are multiples of four, where the vector pre-tests' lower bound of
// the mean is the mean itself: they must still reach the exact test. Spaced
// so that none reads another, across whole vectors, their word ends and the
// last, overlapping vector.
TEST_P(HotPixelFilter8OnEachPath, OutliersExactlyAtTheThresholdAreReplaced) {
  HotPixelFilter filter;
  constexpr int kBase = 80;
  for (int threshold : {60, 100, 175}) {
    for (int phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "threshold " << threshold << " phase " << phase);
      CDibImage raw, expected;
      ASSERT_TRUE(reference::MakeUniform(raw, 201, 12, 8, kBase));
      for (int r : {4, 7})
        for (int c = 2 + r % 2; c < raw.width - 2; c += 5) raw.Row(r)[c] = static_cast<uint8_t>(kBase + threshold);
      ASSERT_EQ(expected.CreateLike(&raw), 1);
      std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
      const int expectedCount = reference::HotPixels8(expected, phase, 100, 100, threshold);
      ASSERT_GT(expectedCount, 0);
      EXPECT_EQ(filter.Run8(raw, HotPixelBlock{phase, 100, 100, 100, threshold}, nullptr), expectedCount);
      ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
    }
  }
}

// Two red samples: the second sits too little above its mean while the
// bright one two columns or rows before it is in the frame; once that one
// is fixed, the second is an outlier too.
TEST_P(HotPixelFilter8OnEachPath, AReplacementDecidesThePixelsAfterIt) {
  HotPixelFilter filter;
  const BayerLayout layout = BayerLayout::Of(3);
  const int r1 = 4 + layout.redRowParity, c1 = 20 + layout.redColParity;
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    CDibImage raw, expected;
    ASSERT_TRUE(reference::MakeUniform(raw, 40, 12, 8, 100));
    const int r2 = vertical ? r1 + 2 : r1, c2 = vertical ? c1 : c1 + 2;
    raw.Row(r1)[c1] = 250;
    raw.Row(r2)[c2] = 160;
    // Unfiltered, the second pixel is no outlier: 160 - (250 + 3 x 100) / 4 < 30.
    ASSERT_LT(160 - (250 + 300) / 4, kHotPixelThreshold8);
    ASSERT_EQ(expected.CreateLike(&raw), 1);
    std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
    ASSERT_EQ(reference::HotPixels8(expected, 3, 100, 100, kHotPixelThreshold8), 2);
    EXPECT_EQ(filter.Run8(raw, HotPixelBlock{3, 100, 100, 100, kHotPixelThreshold8}, nullptr), 2);
    EXPECT_EQ(raw.Row(r1)[c1], (100 + 100 + 100 + 160) / 4);
    EXPECT_EQ(raw.Row(r2)[c2], (115 + 100 + 100 + 100) / 4);
    EXPECT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
  }
}

// A demosaic following the decisions in the same run of bands reads only
// final rows: the same image as filtering first and demosaicing after.
TEST(HotPixelFilter, AFollowingDemosaicSeesTheFilteredFrame) {
  std::mt19937 rng(5);
  HotPixelFilter filter, alone;
  BandPool pool(3);
  for (int bits : {8, 16}) {
    for (const auto& size : {std::pair{300, 200}, std::pair{41, 9}, std::pair{4, 30}}) {
      for (BandPool* p : {static_cast<BandPool*>(nullptr), &pool}) {
        SCOPED_TRACE(testing::Message() << bits << " bits " << size.first << "x" << size.second
                                        << (p ? " pooled" : " single"));
        CDibImage raw, filtered, color, expected;
        ASSERT_EQ(raw.Create(size.first, size.second, bits), 1);
        if (bits == 8)
          FillClusters(raw, rng, 90, 20, 240, 60);
        else
          FillSpeckled(raw, rng, 1200, 300, 4000);
        ASSERT_EQ(filtered.CreateLike(&raw), 1);
        std::memcpy(filtered.bits, raw.bits, raw.ImageBytes());
        ASSERT_EQ(color.Create(size.first, size.second, 3 * bits), 1);
        ASSERT_EQ(expected.CreateLike(&color), 1);
        const DemosaicBlock block{2, 100, 100, 130};
        const HotPixelBlock hot{2, 100, 100, 130, kHotPixelThreshold8};
        const int expectedCount = bits == 8 ? alone.Run8(filtered, hot, nullptr)
                                            : alone.Run16(filtered, kHotPixelThreshold16, nullptr);
        DemosaicFrame(expected, filtered, block, nullptr, nullptr);
        const DemosaicBands demosaic(color, raw, block, nullptr);
        const BandBody follow(demosaic);
        const int count = bits == 8 ? filter.Run8(raw, hot, p, &follow)
                                    : filter.Run16(raw, kHotPixelThreshold16, p, &follow);
        EXPECT_EQ(count, expectedCount);
        EXPECT_TRUE(reference::SamePixels(raw, filtered)) << reference::FirstDifference(raw, filtered);
        EXPECT_TRUE(reference::SamePixels(color, expected)) << reference::FirstDifference(color, expected);
      }
    }
  }
}

// A red column of samples just too little above their mean, every second
// row, under one bright sample: each becomes an outlier only once the one
// above it is fixed, so the decisions cascade down the whole frame.
void AddCascade(CDibImage& raw, int phase, int column, int head, int link) {
  const BayerLayout layout = BayerLayout::Of(phase);
  const int c = column - column % 2 + layout.redColParity;
  for (int r = 2 + layout.redRowParity, i = 0; r < raw.height - 2; r += 2, ++i) {
    const int v = i == 0 ? head : link;
    if (raw.bitCount == 16)
      SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(v));
    else
      raw.Row(r)[c] = static_cast<uint8_t>(v);
  }
}

// Tall frames decided in bands by one thread each: the seams between bands
// take replacements just above them, clusters across them and cascades
// that run through every band, so what each band decided on its own is
// taken back and decided again; every pool size ends as the in-order
// reference. A demosaic follows in any order: the bands of it that ran
// before a seam's decisions reached their rows run again.
TEST(HotPixelFilter, BandsOfDecisionsEndAsTheInOrderReference) {
  std::mt19937 rng(11);
  HotPixelFilter filter;
  BandPool pools[] = {BandPool(1), BandPool(2), BandPool(4), BandPool(7)};
  const struct {
    const char* name;
    bool cascade;
    int perThousand;  // clustered outliers
  } fills[] = {{"cascade", true, 0}, {"cascade and clusters", true, 30}, {"dense clusters", false, 150},
               {"sparse", false, 3}};
  for (int bits : {8, 16}) {
    for (const auto& size : {std::pair{48, 300}, std::pair{33, 517}}) {
      for (const auto& fill : fills) {
        for (BandPool& pool : pools) {
          const int phase = std::uniform_int_distribution<int>(0, 3)(rng);
          SCOPED_TRACE(testing::Message() << bits << " bits " << size.first << "x" << size.second << " "
                                          << fill.name << " threads " << pool.Concurrency());
          CDibImage raw, expected;
          const int base = bits == 8 ? 100 : 1200;
          ASSERT_TRUE(reference::MakeUniform(raw, size.first, size.second, bits, base));
          if (fill.perThousand) {
            if (bits == 8)
              FillClusters(raw, rng, 90, 15, 240, fill.perThousand);
            else
              FillSpeckled(raw, rng, base, 100, 3000);
          }
          // Just below the outlier threshold on the unfiltered frame: 8-bit
          // 158 - (200 + 2 x 158) / 4 = 29, 16-bit 2158 - (2400 + 2 x 2158) / 4 = 479.
          if (fill.cascade) AddCascade(raw, phase, size.first / 2, bits == 8 ? 250 : 4000, bits == 8 ? 158 : 2158);
          ASSERT_EQ(expected.CreateLike(&raw), 1);
          std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
          const int expectedCount = bits == 8
                                        ? reference::HotPixels8(expected, phase, 100, 100, kHotPixelThreshold8)
                                        : reference::HotPixels16(expected, kHotPixelThreshold16);
          if (fill.cascade) {
            ASSERT_GE(expectedCount, size.second / 2 - 3);  // the whole column
          }
          CDibImage color, expectedColor;
          ASSERT_EQ(color.Create(size.first, size.second, 3 * bits), 1);
          ASSERT_EQ(expectedColor.CreateLike(&color), 1);
          const DemosaicBlock block{phase, 100, 100, 100};
          DemosaicFrame(expectedColor, expected, block, nullptr, nullptr);
          const DemosaicBands demosaic(color, raw, block, nullptr);
          const BandBody follow(demosaic);
          const int count =
              bits == 8 ? filter.Run8(raw, HotPixelBlock{phase, 100, 100, 100, kHotPixelThreshold8}, &pool, &follow,
                                      FollowOrder::kAnyOrder)
                        : filter.Run16(raw, kHotPixelThreshold16, &pool, &follow, FollowOrder::kAnyOrder);
          EXPECT_EQ(count, expectedCount);
          ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
          ASSERT_TRUE(reference::SamePixels(color, expectedColor)) << reference::FirstDifference(color, expectedColor);
        }
      }
    }
  }
}

// Detail in the last rows only, as on a chart with fine patterns at its
// foot: after the first run the bands are placed by where it replaced, and
// every run, on every pool, still ends as the in-order reference.
TEST(HotPixelFilter, BandsPlacedByTheLastRunsReplacementsEndAsTheInOrderReference) {
  std::mt19937 rng(29);
  for (int bits : {8, 16}) {
    HotPixelFilter filter;
    CDibImage scene;
    const int base = bits == 8 ? 100 : 1200;
    ASSERT_TRUE(reference::MakeUniform(scene, 61, 700, bits, base));
    CDibImage foot;
    ASSERT_TRUE(reference::MakeUniform(foot, 61, 240, bits, base));
    if (bits == 8)
      FillClusters(foot, rng, 90, 15, 240, 150);
    else
      FillSpeckled(foot, rng, base, 100, 3000);
    std::memcpy(scene.Row(scene.height - foot.height), foot.bits, foot.ImageBytes());
    CDibImage expected;
    ASSERT_EQ(expected.CreateLike(&scene), 1);
    std::memcpy(expected.bits, scene.bits, scene.ImageBytes());
    const int expectedCount = bits == 8 ? reference::HotPixels8(expected, 2, 100, 100, kHotPixelThreshold8)
                                        : reference::HotPixels16(expected, kHotPixelThreshold16);
    ASSERT_GT(expectedCount, 100);
    for (int workers : {3, 3, 1, 6, 6}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << workers << " workers");
      BandPool pool(workers);
      CDibImage raw;
      ASSERT_EQ(raw.CreateLike(&scene), 1);
      std::memcpy(raw.bits, scene.bits, scene.ImageBytes());
      const int count = bits == 8 ? filter.Run8(raw, HotPixelBlock{2, 100, 100, 100, kHotPixelThreshold8}, &pool)
                                  : filter.Run16(raw, kHotPixelThreshold16, &pool);
      EXPECT_EQ(count, expectedCount);
      ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
    }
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
