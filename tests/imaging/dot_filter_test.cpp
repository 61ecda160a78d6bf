#include "imaging/dot_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "imaging/band_pool.h"
#include "imaging/flat_field.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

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

// The filter on `raw` against the plain reference kernel on a copy.
void ExpectMatchesTheReferenceKernel(CDibImage& raw, DefectMaps& maps, int threshold, BandPool* p) {
  CDibImage expected;
  ASSERT_EQ(expected.CreateLike(&raw), 1);
  std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
  if (raw.bitCount == 8)
    reference::DotFilter<uint8_t>(expected, maps.hot, maps.dead, threshold);
  else
    reference::DotFilter<uint16_t>(expected, maps.hot, maps.dead, threshold);
  DotFilter(raw, maps.hot, maps.dead, maps.work, threshold, p);
  ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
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
        CDibImage raw;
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
        ExpectMatchesTheReferenceKernel(raw, maps, bits == 8 ? kDotThreshold8 : kDotThreshold16, p);
      }
    }
  }
}

// The two steps one pixel at a time: marks from the maps (read at the
// frame's byte offsets) and the threshold, then every marked pixel from the
// nearest unmarked ones found by walking each direction.
template <typename T>
void ReferenceDots(CDibImage& raw, const CDibImage& hot, const CDibImage& dead, int threshold) {
  const int w = raw.width, h = raw.height, m = 4;
  const auto known = [&](const CDibImage& map, int r, int c) {
    T v;
    std::memcpy(&v, map.bits + static_cast<size_t>(r) * raw.stride + c * sizeof(T), sizeof(T));
    return v != 0;
  };
  const auto at = [&](int y, int x) { return static_cast<int64_t>(Sample<T>(raw, y, x)); };
  std::vector<char> marked(static_cast<size_t>(w) * h, 0);
  for (int r = m; r < h - m; ++r)
    for (int c = m; c < w - m; ++c) {
      const int64_t mean = (at(r, c - 1) + at(r, c + 1) + at(r - 1, c) + at(r + 1, c)) / 4;
      if (known(hot, r, c) || known(dead, r, c) || std::llabs(at(r, c) - mean) >= threshold)
        marked[static_cast<size_t>(r) * w + c] = 1;
    }
  const auto isMarked = [&](int y, int x) { return marked[static_cast<size_t>(y) * w + x] != 0; };
  for (int r = m; r < h - m; ++r)
    for (int c = m; c < w - m; ++c) {
      if (!isMarked(r, c)) continue;
      int64_t sum = 0, found = 0;
      for (const auto& [dy, dx] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
        for (int y = r + dy, x = c + dx; y >= 0 && y < h && x >= 0 && x < w; y += dy, x += dx)
          if (!isMarked(y, x)) {
            sum += at(y, x), ++found;
            break;
          }
      if (found) SetSample<T>(raw, r, c, static_cast<T>(sum / found));
    }
}

// A frame of random samples, maps of a given size (at least the frame's),
// and a pattern of known defects drawn into the hot or the dead map.
struct DotCase {
  const char* name;
  int width, height, bits, top;  // top: largest sample
  int mapExtra;                  // extra columns and rows of the maps
  std::function<bool(int r, int c, std::mt19937&)> defect;
  bool outliers = true;  // some pixels far off, which the threshold marks
};

bool Rarely(std::mt19937& rng) { return rng() % 100 == 0; }

// Slopes and slight noise that the threshold leaves alone, with one pixel in
// a hundred far off, so the maps decide most marks; or, without those, more
// noise, still short of the threshold, so that the maps decide all.
void FillGentle(CDibImage& raw, std::mt19937& rng, int top, bool outliers = true) {
  const int step = std::max(top / 1024, 1), noise = outliers ? std::max(top / 64, 2) : top / 12;
  std::uniform_int_distribution<int> jitter(0, noise);
  for (int r = 0; r < raw.height; ++r)
    for (int c = 0; c < raw.width; ++c) {
      int v = std::min(top / 4 + (r + 2 * c) * step + jitter(rng), top);
      if (outliers && Rarely(rng)) v = rng() % 2 ? top : 0;
      if (raw.bitCount == 8)
        raw.Row(r)[c] = static_cast<uint8_t>(v);
      else
        SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(v));
    }
}

const DotCase kDotCases[] = {
    {"sparse8", 61, 150, 8, 255, 0, [](int, int, std::mt19937& g) { return Rarely(g); }},
    {"sparse16_full_range", 61, 150, 16, 65535, 0, [](int, int, std::mt19937& g) { return Rarely(g); }},
    {"dense8", 45, 133, 8, 255, 0, [](int, int, std::mt19937& g) { return g() % 10 < 7; }},
    {"dense16", 45, 133, 16, 4095, 0, [](int, int, std::mt19937& g) { return g() % 10 < 9; }},
    // An interior of one whole group of 64 columns, few marks, some in the
    // last interior column.
    {"marks_in_the_last_column_of_a_whole_group16", 8 + 64, 70, 16, 4095, 0,
     [](int r, int c, std::mt19937&) { return c == 67 && r % 9 == 0; }},
    {"whole_frame8", 37, 140, 8, 255, 0, [](int, int, std::mt19937&) { return true; }},
    {"whole_frame16", 37, 140, 16, 4095, 0, [](int, int, std::mt19937&) { return true; }},
    {"dead_column_and_row16", 53, 170, 16, 4095, 0,
     [](int r, int c, std::mt19937& g) { return c == 17 || r == 70 || Rarely(g); }},
    {"dead_columns_at_the_margin8", 53, 170, 8, 255, 0, [](int, int c, std::mt19937&) { return c <= 4 || c >= 48; }},
    {"dead_rows_at_the_margin16", 53, 170, 16, 4095, 0, [](int r, int, std::mt19937&) { return r <= 4 || r >= 165; }},
    {"dead_block8", 70, 160, 8, 255, 0,
     [](int r, int c, std::mt19937&) { return r >= 20 && r < 120 && c >= 10 && c < 50; }},
    {"columns_open_once_per_block16", 40, 200, 16, 4095, 0,
     [](int r, int c, std::mt19937&) { return (r + c) % 32 != 0; }},
    // A dense block above a sparse one, with columns marked across the border.
    {"dense_block_then_sparse8", 50, 100, 8, 255, 0,
     [](int r, int c, std::mt19937& g) { return r < 36 ? g() % 10 < 7 : c % 9 == 0 && r < 40; }},
    {"smallest_frame8", 9, 9, 8, 255, 0, [](int, int, std::mt19937&) { return true; }},
    {"narrow16", 10, 45, 16, 4095, 0, [](int r, int, std::mt19937&) { return r % 3 != 0; }},
    {"wide_maps8", 50, 90, 8, 255, 13, [](int r, int c, std::mt19937&) { return (r * 3 + c) % 7 == 0; }},
    {"wide_maps16", 50, 90, 16, 4095, 13, [](int r, int c, std::mt19937&) { return (r + 2 * c) % 5 == 0; }},
};

// The work map handed in as a defect map too: its marks of an earlier
// frame would otherwise decide this one's.
TEST(DotFilter, TheWorkMapIsNoDefectMap) {
  std::mt19937 rng(12);
  CDibImage raw, expected;
  ASSERT_EQ(raw.Create(30, 40, 16), 1);
  FillGentle(raw, rng, 4095);
  ASSERT_EQ(expected.CreateLike(&raw), 1);
  std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
  DefectMaps maps(30, 40, 16);
  ReferenceDots<uint16_t>(expected, maps.hot, maps.dead, kDotThreshold16);
  std::memset(maps.work.bits, 1, maps.work.ImageBytes());
  DotFilter(raw, maps.work, maps.dead, maps.work, kDotThreshold16, nullptr);
  EXPECT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
}

// How a case is filtered: DotFilter, unless the test hands the filter to
// something else; it leaves the filtered frame in `raw`.
using DotRunner = std::function<void(CDibImage& raw, DefectMaps& maps, int threshold, BandPool* pool)>;

void RunDotFilter(CDibImage& raw, DefectMaps& maps, int threshold, BandPool* pool) {
  DotFilter(raw, maps.hot, maps.dead, maps.work, threshold, pool);
}

// One case drawn and filtered, against the steps above or the plain
// reference kernel.
void ExpectCaseMatches(const DotCase& k, BandPool* p, bool kernelReference, const DotRunner& run = RunDotFilter) {
  std::mt19937 rng(static_cast<unsigned>(k.width * 7 + k.height));
  CDibImage raw, expected;
  ASSERT_EQ(raw.Create(k.width, k.height, k.bits), 1);
  FillGentle(raw, rng, k.top, k.outliers);
  DefectMaps maps(k.width + k.mapExtra, k.height + k.mapExtra, k.bits);
  // The maps are read at the frame's byte offsets, so draw them there.
  for (int r = 0; r < k.height; ++r)
    for (int c = 0; c < k.width; ++c) {
      if (!k.defect(r, c, rng)) continue;
      CDibImage& map = (r + c) % 2 ? maps.hot : maps.dead;
      std::memset(map.bits + static_cast<size_t>(r) * raw.stride + c * (k.bits / 8), 0xff, k.bits / 8);
    }
  std::memset(maps.work.bits, 0x5a, maps.work.ImageBytes());  // left from an earlier frame
  ASSERT_EQ(expected.CreateLike(&raw), 1);
  std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
  const int threshold = k.bits == 8 ? kDotThreshold8 : kDotThreshold16;
  if (k.bits == 8)
    (kernelReference ? reference::DotFilter<uint8_t> : ReferenceDots<uint8_t>)(expected, maps.hot, maps.dead,
                                                                                threshold);
  else
    (kernelReference ? reference::DotFilter<uint16_t> : ReferenceDots<uint16_t>)(expected, maps.hot, maps.dead,
                                                                                  threshold);
  run(raw, maps, threshold, p);
  ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
}

bool Often(std::mt19937& rng) { return rng() % 10 < 6; }

// Pixel p of the first block (rows from the fourth, columns inside the
// margin) on a frame `width` wide, or -1 outside it.
int FirstBlockPixel(int r, int c, int width) {
  const bool inside = r >= 4 && r < 4 + kDotBlockRows && c >= 4 && c < width - 4;
  return inside ? (r - 4) * (width - 8) + c - 4 : -1;
}

// The first block with `extra` more marks than the most a block may have
// and still be repaired by searches, spread evenly over all its rows;
// nothing else marked.
DotCase AtTheDenseSwitch(const char* name, int bits, int extra) {
  constexpr int kWidth = 70;
  return {name, kWidth, 2 * kDotBlockRows + 20, bits, bits == 8 ? 255 : 4095, 0,
          [extra](int r, int c, std::mt19937&) {
            const int p = FirstBlockPixel(r, c, kWidth);
            return p >= 0 && (p % kDotDenseShare == 0 || (p % kDotDenseShare == 1 && p / kDotDenseShare < extra));
          },
          false};
}

// Blocks repaired by scans: most pixels marked, with whole rows and columns
// marked through blocks and bands, on frames of every width around the
// vector widths, and blocks exactly at the switch from searches to scans.
const DotCase kDenseDotCases[] = {
    {"marked_rows_at_block_borders8", 61, 150, 8, 255, 0,
     [](int r, int, std::mt19937& g) { return r == 35 || r == 36 || r == 70 || Often(g); }},
    {"marked_rows_at_block_borders16", 61, 150, 16, 4095, 0,
     [](int r, int, std::mt19937& g) { return r == 4 || r == 35 || r == 36 || r == 145 || Often(g); }},
    {"marked_columns_through_every_block8", 70, 230, 8, 255, 0,
     [](int, int c, std::mt19937& g) { return c == 4 || c == 5 || c == 33 || c == 65 || Often(g); }},
    {"marked_columns_through_every_block16", 70, 230, 16, 4095, 0,
     [](int, int c, std::mt19937& g) { return c == 4 || c == 21 || c == 22 || c == 64 || c == 65 || Often(g); }},
    {"marked_column_above_an_open_block16", 52, 200, 16, 4095, 0,
     [](int r, int c, std::mt19937& g) { return (c == 30 && r < 150) || (r < 100 && Often(g)); }},
    {"everything_but_one_column8", 45, 140, 8, 255, 0, [](int, int c, std::mt19937&) { return c != 20; }},
    // Rows of many vectors, marked rows running through all of them.
    {"wide_with_marked_rows8", 1200, 110, 8, 255, 0,
     [](int r, int c, std::mt19937& g) { return r == 40 || (r == 41 && c > 500) || Often(g); }},
    {"wide_with_marked_rows16", 1200, 110, 16, 4095, 0,
     [](int r, int c, std::mt19937& g) { return r == 40 || (r == 41 && c < 1030) || c == 516 || Often(g); }},
    AtTheDenseSwitch("at_the_switch8", 8, 0),
    AtTheDenseSwitch("one_past_the_switch8", 8, 1),
    AtTheDenseSwitch("at_the_switch16", 16, 0),
    AtTheDenseSwitch("one_past_the_switch16", 16, 1),
};

class DotFilterPaths : public OnSimdPath<> {};

// Every case of a table, inline and pooled.
template <size_t kCount>
void ExpectTableMatches(const DotCase (&cases)[kCount], bool kernelReference) {
  BandPool pool(3);
  for (const DotCase& k : cases) {
    for (BandPool* p : {static_cast<BandPool*>(nullptr), &pool}) {
      SCOPED_TRACE(testing::Message() << k.name << (p ? " pooled" : " inline"));
      ExpectCaseMatches(k, p, kernelReference);
    }
  }
}

TEST_P(DotFilterPaths, MatchesTheStepsBitForBit) { ExpectTableMatches(kDotCases, false); }

TEST_P(DotFilterPaths, DenseBlocksMatchTheReferenceKernel) { ExpectTableMatches(kDenseDotCases, true); }

// Narrow frames, every interior width from one to beyond two of the widest
// vectors, most pixels marked.
TEST_P(DotFilterPaths, DenseRowsOfEveryNarrowWidthMatchTheReferenceKernel) {
  BandPool pool(2);
  for (int bits : {8, 16})
    for (int width = 9; width <= 8 + 2 * 64 + 3; ++width) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      const DotCase k{"narrow", width, 2 * kDotBlockRows + 11, bits, bits == 8 ? 255 : 4095, 0,
                      [](int, int c, std::mt19937& g) { return c == 4 || Often(g); }};
      ExpectCaseMatches(k, width % 2 ? &pool : nullptr, true);
    }
}

// Row r lies in block `b` or later, before block `end`.
bool InBlocks(int r, int b, int end) { return r >= 4 + b * kDotBlockRows && r < 4 + end * kDotBlockRows; }

// Frames of one to nine blocks (the last one short), with columns marked
// through runs of blocks: runs that end inside a band, at its border or
// beyond the next one, and runs from the frame's top and to its bottom;
// under dense and sparse marks.
const DotCase kBandSplitCases[] = {
    {"runs_through_block_borders16", 45, 8 + 8 * kDotBlockRows + 13, 16, 4095, 0,
     [](int r, int c, std::mt19937& g) {
       return (c == 20 && InBlocks(r, 1, 3)) || (c == 21 && InBlocks(r, 0, 2)) || (c == 22 && InBlocks(r, 6, 9)) ||
              (c == 23 && InBlocks(r, 2, 7)) || Often(g);
     }},
    {"runs_of_two_blocks_in_every_fifth_column8", 47, 8 + 8 * kDotBlockRows + 5, 8, 255, 0,
     [](int r, int c, std::mt19937& g) {
       const int block = (r - 4) / kDotBlockRows;
       return (c % 5 == 0 && (block + c / 5) % 3 != 0) || Often(g);
     }},
    {"sparse_with_runs_through_blocks16", 52, 8 + 7 * kDotBlockRows + 20, 16, 4095, 0,
     [](int r, int c, std::mt19937& g) {
       return (c == 12 && InBlocks(r, 2, 5)) || (c == 40 && InBlocks(r, 0, 8)) || Rarely(g);
     }},
    {"dead_column_through_the_frame8", 40, 8 + 9 * kDotBlockRows, 8, 255, 0,
     [](int, int c, std::mt19937& g) { return c == 30 || Rarely(g); }},
    {"one_short_block16", 41, 8 + 20, 16, 4095, 0, [](int, int c, std::mt19937& g) { return c == 9 || Often(g); }},
    {"whole_frame16", 37, 8 + 5 * kDotBlockRows + 1, 16, 4095, 0, [](int, int, std::mt19937&) { return true; }},
};

// Inline and on pools of one to seven workers, so that bands of one block
// and of several meet at every border.
TEST_P(DotFilterPaths, EveryBandSplitMatchesTheReferenceKernel) {
  for (int workers : {-1, 1, 2, 3, 4, 7}) {
    std::unique_ptr<BandPool> pool = workers < 0 ? nullptr : std::make_unique<BandPool>(workers);
    for (const DotCase& k : kBandSplitCases) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << workers << " workers");
      ExpectCaseMatches(k, pool.get(), true);
    }
  }
}

// The filter as the prologue of a run that reads the rows it makes final, as
// the hot-pixel filter's does: each band of three rows is taken as soon as
// the prologue says it is final, then overwritten, so that a repair reading
// a row after it was final, or a row said final too early, shows. Also the
// prologue run on its own.
TEST_P(DotFilterPaths, AsAPrologueRowsSaidFinalAreFinal) {
  const auto consumed = [](CDibImage& raw, DefectMaps& maps, int threshold, BandPool* pool) {
    CDibImage seen;
    ASSERT_EQ(seen.CreateLike(&raw), 1);
    const auto bytes = static_cast<size_t>(raw.stride);
    const auto consume = [&](RawPrologue& prologue) {
      constexpr int32_t kRows = 3;  // its bands end at every row of a block
      const int32_t bands = prologue.Bands(), rowBands = (raw.height + kRows - 1) / kRows;
      std::atomic<int32_t> next{0};
      ForEachBand(pool, 0, pool ? pool->Concurrency() : 1, 1, [&](int32_t, int32_t) {
        for (int32_t item; (item = next.fetch_add(1)) < bands + rowBands;) {
          if (item < bands) {
            prologue.RunBand(item);
            continue;
          }
          const int32_t first = (item - bands) * kRows, end = std::min(first + kRows, raw.height);
          AwaitFinalRows(prologue, end);
          std::memcpy(seen.Row(first), raw.Row(first), (end - first) * bytes);
          for (uint8_t* b = raw.Row(first); b < raw.Row(first) + (end - first) * bytes; ++b) *b ^= 0xA5;
        }
      });
      EXPECT_EQ(prologue.FinalRows(), raw.height);
    };
    ASSERT_TRUE(DotFilterPrologue(raw, maps.hot, maps.dead, maps.work, threshold, pool, nullptr, PrologueUser(consume)));
    std::memcpy(raw.bits, seen.bits, raw.ImageBytes());
  };
  const auto alone = [](CDibImage& raw, DefectMaps& maps, int threshold, BandPool* pool) {
    const auto run = [&](RawPrologue& prologue) { RunPrologue(prologue, pool); };
    ASSERT_TRUE(DotFilterPrologue(raw, maps.hot, maps.dead, maps.work, threshold, pool, nullptr, PrologueUser(run)));
  };
  for (int workers : {-1, 1, 2, 4, 7}) {
    std::unique_ptr<BandPool> pool = workers < 0 ? nullptr : std::make_unique<BandPool>(workers);
    for (const DotCase& k : kBandSplitCases) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << workers << " workers");
      ExpectCaseMatches(k, pool.get(), true, consumed);
      ExpectCaseMatches(k, pool.get(), true, alone);
    }
  }
}

// The flat-field correction handed to the filter, which corrects each
// band's rows as it goes, against the correction run over the frame first:
// references larger than the frame and offset on it, or shorter than it so
// that the last rows stay; margins of 0 and 2; and a work map too small, so
// that only the correction runs.
TEST_P(DotFilterPaths, CorrectionInTheBandsMatchesTheCorrectionFirst) {
  struct Case {
    int bits, refHeight, margin;
    bool filters;
  };
  const Case cases[] = {{16, 300, 2, true}, {8, 300, 0, true}, {16, 200, 0, true}, {8, 150, 2, true},
                        {16, 300, 2, false}};
  for (const Case& k : cases) {
    for (int workers : {-1, 1, 2, 4, 6}) {
      SCOPED_TRACE(testing::Message() << k.bits << " bits, references " << k.refHeight << " high, margin "
                                      << k.margin << (k.filters ? "" : ", no work map") << ", " << workers
                                      << " workers");
      std::unique_ptr<BandPool> pool = workers < 0 ? nullptr : std::make_unique<BandPool>(workers);
      std::mt19937 rng(static_cast<unsigned>(k.bits + k.refHeight + workers));
      const int w = 61, h = 8 + 8 * kDotBlockRows + 9, top = k.bits == 8 ? 255 : 4095;
      CDibImage raw, expected, dark, white;
      ASSERT_EQ(raw.Create(w, h, k.bits), 1);
      FillGentle(raw, rng, top);
      ASSERT_EQ(dark.Create(w + 9, k.refHeight, k.bits), 1);
      ASSERT_EQ(white.CreateLike(&dark), 1);
      std::uniform_int_distribution<int> low(0, top / 4), span(0, top);
      for (int r = 0; r < dark.height; ++r)
        for (int c = 0; c < dark.width; ++c) {
          const int d = low(rng), v = k.bits == 8 ? span(rng) : std::min(d + span(rng), 65535);
          if (k.bits == 8) {
            dark.Row(r)[c] = static_cast<uint8_t>(d), white.Row(r)[c] = static_cast<uint8_t>(v);
          } else {
            SetSample<uint16_t>(dark, r, c, static_cast<uint16_t>(d));
            SetSample<uint16_t>(white, r, c, static_cast<uint16_t>(v));
          }
        }
      const FlatFieldWindow window{w, h, 5, 3, k.margin};
      DefectMaps maps(w, h, k.bits);
      for (int r = 0; r < h; ++r)
        if (r % 7 == 0) std::memset(maps.dead.Row(r) + (r % w) * (k.bits / 8), 1, 1);
      CDibImage smallWork;
      ASSERT_EQ(smallWork.Create(w, h / 2, k.bits), 1);
      CDibImage& work = k.filters ? maps.work : smallWork;
      ASSERT_EQ(expected.CreateLike(&raw), 1);
      std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
      FlatFieldCorrect(expected, dark, white, window, nullptr);
      const int threshold = k.bits == 8 ? kDotThreshold8 : kDotThreshold16;
      if (k.filters && k.bits == 8) reference::DotFilter<uint8_t>(expected, maps.hot, maps.dead, threshold);
      if (k.filters && k.bits == 16) reference::DotFilter<uint16_t>(expected, maps.hot, maps.dead, threshold);
      const FlatFieldRows rows(raw, dark, white, window);
      const DotRowsBody correct(rows);
      DotFilter(raw, maps.hot, maps.dead, work, threshold, pool.get(), &correct);
      ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
    }
  }
}

// Outliers alone, from a smooth frame to noise that marks most pixels.
TEST_P(DotFilterPaths, ThresholdMarksMatchFromFewToMost) {
  BandPool pool(2);
  for (int bits : {8, 16}) {
    for (int noise : {0, 20, 400, 5000}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, noise " << noise);
      std::mt19937 rng(static_cast<unsigned>(noise + bits));
      const int w = 77, h = 121, top = bits == 8 ? 255 : 65535;
      std::uniform_int_distribution<int> jitter(-noise, noise);
      CDibImage raw, expected;
      ASSERT_EQ(raw.Create(w, h, bits), 1);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const int v = std::clamp((bits == 8 ? 100 : 30000) + jitter(rng), 0, top);
          if (bits == 8)
            raw.Row(r)[c] = static_cast<uint8_t>(v);
          else
            SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(v));
        }
      DefectMaps maps(w, h, bits);
      ASSERT_EQ(expected.CreateLike(&raw), 1);
      std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
      const int threshold = bits == 8 ? kDotThreshold8 : kDotThreshold16;
      if (bits == 8)
        ReferenceDots<uint8_t>(expected, maps.hot, maps.dead, threshold);
      else
        ReferenceDots<uint16_t>(expected, maps.hot, maps.dead, threshold);
      DotFilter(raw, maps.hot, maps.dead, maps.work, threshold, &pool);
      ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
    }
  }
}

// Thresholds at and beyond the ends of the samples' range: none, or every
// pixel, or only the farthest ones marked.
TEST_P(DotFilterPaths, ThresholdsAtTheEndsOfTheRangeMatchTheReferenceKernel) {
  for (int bits : {8, 16})
    for (int threshold : {-7, 0, 1, 2, 200, 255, 256, 257, 65534, 65535, 65536, 100000}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, threshold " << threshold);
      std::mt19937 rng(static_cast<unsigned>(threshold + bits));
      const int w = 41, h = 50;
      CDibImage raw;
      ASSERT_EQ(raw.Create(w, h, bits), 1);
      reference::FillRandom(raw, rng, bits == 8 ? 255 : 65535);
      DefectMaps maps(w, h, bits);
      ExpectMatchesTheReferenceKernel(raw, maps, threshold, nullptr);
    }
}

ZINTOR_ON_EVERY_SIMD_PATH(DotFilterPaths);

}  // namespace
