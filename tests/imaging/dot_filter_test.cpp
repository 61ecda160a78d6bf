#include "imaging/dot_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "imaging/band_pool.h"
#include "imaging/reference_kernels.h"

namespace {

using reference::Sample;
using reference::SetSample;

struct DefectMaps {
  CDibImage hot, dead, work;
  DefectMaps(int w, int h, int bits) {
    hot.Create(w, h, bits);
    dead.Create(w, h, bits);
    work.Create(w, h, bits);
  }
};

// Pixel values that differ everywhere but never by 30 from their neighbours' mean.
void FillSmooth(CDibImage& raw) {
  for (int r = 0; r < raw.height; ++r)
    for (int c = 0; c < raw.width; ++c) raw.Row(r)[c] = static_cast<uint8_t>(40 + 3 * r + 2 * c);
}

TEST(DotFilter, KnownDefectTakesTheMeanOfItsNearestGoodNeighbours) {
  CDibImage raw;
  ASSERT_EQ(raw.Create(16, 12, 8), 1);
  FillSmooth(raw);
  DefectMaps maps(16, 12, 8);
  maps.hot.Row(6)[7] = 1;
  // A dead run of three: the middle one looks two columns away sideways.
  maps.dead.Row(4)[5] = maps.dead.Row(4)[6] = maps.dead.Row(4)[7] = 9;
  const int left = raw.Row(4)[4], right = raw.Row(4)[8], up = raw.Row(3)[6], down = raw.Row(5)[6];
  const int expectedHot = (raw.Row(6)[6] + raw.Row(6)[8] + raw.Row(5)[7] + raw.Row(7)[7]) / 4;
  BandPool pool(2);
  DotFilter(raw, maps.hot, maps.dead, maps.work, kDotThreshold8, &pool);
  EXPECT_EQ(raw.Row(6)[7], expectedHot);
  EXPECT_EQ(raw.Row(4)[6], (left + right + up + down) / 4);
  EXPECT_EQ(maps.work.Row(4)[6], 1);
  EXPECT_EQ(maps.work.Row(4)[3], 0);
}

TEST(DotFilter, OutliersAreFoundByThreshold) {
  CDibImage raw;
  ASSERT_TRUE(reference::MakeUniform(raw, 12, 12, 16, 1000));
  SetSample<uint16_t>(raw, 6, 6, 1600);
  SetSample<uint16_t>(raw, 7, 7, 1400);  // 400 above: stays
  DefectMaps maps(12, 12, 16);
  DotFilter(raw, maps.hot, maps.dead, maps.work, kDotThreshold16, nullptr);
  EXPECT_EQ(Sample<uint16_t>(raw, 6, 6), 1000);
  EXPECT_EQ(Sample<uint16_t>(raw, 7, 7), 1400);
}

TEST(DotFilter, NeverTouchesTheFourOutermostRowsAndColumns) {
  std::mt19937 rng(8);
  CDibImage raw, before;
  ASSERT_EQ(raw.Create(20, 15, 8), 1);
  reference::FillRandom(raw, rng, 255);
  ASSERT_EQ(before.CreateLike(&raw), 1);
  std::memcpy(before.bits, raw.bits, raw.ImageBytes());
  DefectMaps maps(20, 15, 8);
  std::memset(maps.hot.bits, 1, maps.hot.ImageBytes());
  DotFilter(raw, maps.hot, maps.dead, maps.work, kDotThreshold8, nullptr);
  int changed = 0;
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 20; ++c) {
      const bool inside = r >= 4 && r < 11 && c >= 4 && c < 16;
      if (!inside) {
        EXPECT_EQ(raw.Row(r)[c], before.Row(r)[c]) << r << "," << c;
      }
      changed += raw.Row(r)[c] != before.Row(r)[c];
    }
  EXPECT_GT(changed, 0);
}

TEST(DotFilter, UndersizedMapsAreIgnored) {
  CDibImage raw;
  ASSERT_EQ(raw.Create(16, 12, 8), 1);
  FillSmooth(raw);
  const int before = raw.Row(6)[7];
  DefectMaps small(8, 8, 8), full(16, 12, 8);
  std::memset(small.hot.bits, 1, small.hot.ImageBytes());
  // Too small a work map: nothing at all.
  DotFilter(raw, full.hot, full.dead, small.work, kDotThreshold8, nullptr);
  // Too small a hot map: not read.
  DotFilter(raw, small.hot, full.dead, full.work, kDotThreshold8, nullptr);
  EXPECT_EQ(raw.Row(6)[7], before);
}

// Marks from sparse to nearly everywhere, so the repair searches both
// short and long runs in every direction, across band borders.
TEST(DotFilter, MatchesTheReferenceFromSparseToDenseMarks) {
  std::mt19937 rng(31);
  BandPool pool(3);
  for (int bits : {8, 16}) {
    for (int percent : {1, 30, 90, 100}) {
      for (BandPool* p : {static_cast<BandPool*>(nullptr), &pool}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << percent << "% known defects, pool " << (p != nullptr));
        const int w = 53, h = 71;
        CDibImage raw, expected;
        ASSERT_EQ(raw.Create(w, h, bits), 1);
        reference::FillRandom(raw, rng, bits == 8 ? 255 : 4095);
        DefectMaps maps(w, h, bits);
        std::uniform_int_distribution<int> roll(0, 99);
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c) {
            if (roll(rng) >= percent) continue;
            if (bits == 8)
              maps.hot.Row(r)[c] = 1;
            else
              SetSample<uint16_t>(maps.dead, r, c, 1);
          }
        ASSERT_EQ(expected.CreateLike(&raw), 1);
        std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
        const int threshold = bits == 8 ? kDotThreshold8 : kDotThreshold16;
        if (bits == 8)
          reference::DotFilter<uint8_t>(expected, maps.hot, maps.dead, threshold);
        else
          reference::DotFilter<uint16_t>(expected, maps.hot, maps.dead, threshold);
        DotFilter(raw, maps.hot, maps.dead, maps.work, threshold, p);
        ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
      }
    }
  }
}

}  // namespace
