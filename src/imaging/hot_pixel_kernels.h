// The hot-pixel filter's kernels for each depth: the vectorised search for
// candidates on the unfiltered frame and the exact test of one pixel on the
// frame as it is. Internal to the filter's source file.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "image/dib_image.h"
#include "imaging/bayer.h"
#include "imaging/demosaic_groups.h"
#include "imaging/force_inline.h"
#include "imaging/hot_pixel_filter.h"
#include "imaging/hot_pixel_filter_rows.h"
#include "imaging/op_params.h"
#include "imaging/simd_path.h"

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kStrongColor = 30;   // a channel pair differing by more is coloured
constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

template <typename Sample>
const Sample* RowOf(const CDibImage& raw, int32_t r) {
  return reinterpret_cast<const Sample*>(raw.Row(r));
}

template <typename Sample>
HotPixelRows<Sample> RowsAround(const CDibImage& raw, int32_t r) {
  return {{RowOf<Sample>(raw, r - 2), RowOf<Sample>(raw, r - 1), RowOf<Sample>(raw, r), RowOf<Sample>(raw, r + 1),
           RowOf<Sample>(raw, r + 2)}};
}

// The first marked column at or after `from`, or kNone.
int32_t NextMark(const uint64_t* words, int32_t wordsPerRow, int32_t from) {
  for (int32_t word = from >> 6; word < wordsPerRow; ++word) {
    uint64_t bits = words[word];
    if (word == (from >> 6)) bits &= ~uint64_t{0} << (from & 63);
    if (bits) return word * 64 + std::countr_zero(bits);
  }
  return kNone;
}

int32_t WordsPerRow(int32_t width) { return (width + 63) / 64; }


// Columns [first, end) tested one by one.
template <class Kernel>
void TestColumns(const Kernel& kernel, int32_t r, int32_t first, int32_t end, uint64_t* words) {
  for (int32_t c = first; c < end; ++c)
    if (kernel.Replacement(r, c) >= 0) words[c >> 6] |= uint64_t{1} << (c & 63);
}

// Mean of the four nearest samples of the same colour, two pixels away.
template <typename Sample>
int32_t SameColorMean(const CDibImage& raw, int32_t r, int32_t c) {
  const Sample* row = RowOf<Sample>(raw, r);
  return (row[c - 2] + row[c + 2] + RowOf<Sample>(raw, r - 2)[c] + RowOf<Sample>(raw, r + 2)[c]) >> 2;
}

bool StronglyColored(int32_t r, int32_t g, int32_t b) {
  const int n = (std::abs(r - g) > kStrongColor) + (std::abs(r - b) > kStrongColor) + (std::abs(g - b) > kStrongColor);
  return n >= 2;
}

// The widest row kernels of the active vector path, or null ones.
HotPixelRowKernels RowKernels() {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      if (const HotPixelRowKernels avx512 = HotPixelRowsAvx512(); avx512.maybeBright8 && avx512.isolated16)
        return avx512;
      [[fallthrough]];
    case SimdPath::kAvx2:
      if (const HotPixelRowKernels avx2 = HotPixelRowsAvx2(); avx2.maybeBright8 && avx2.isolated16) return avx2;
      [[fallthrough]];
    case SimdPath::kSse2:
#ifdef ZINTOR_DEMOSAIC_SSE2
      return {hot_pixel_simd::MarkMaybeBright8<hot_pixel_simd::Vector<16>>,
              hot_pixel_simd::MarkIsolated16<hot_pixel_simd::Vector<16>>,
              hot_pixel_simd::MarkReach16<hot_pixel_simd::Vector<16>>,
              hot_pixel_simd::MarkIsolatedReach16<hot_pixel_simd::Vector<16>>};
#endif
    case SimdPath::kScalar:
      break;
  }
  return {};
}

// 8-bit: bright outliers whose colour estimate is strongly coloured.
class Kernel8 {
 public:
  // Columns m + first .. m + last of a row decide again after a replacement
  // at column m of the row above and of the row two above: the colour
  // estimate reads columns c - 2 .. c + 1 of both.
  static constexpr ForcedReach kAbove{-1, 2}, kTwoAbove{-1, 2};
  // A candidate no replacement reached takes the mean its pass found: the
  // exact test estimates the colour.
  static constexpr bool kRetestsCandidates = false;
  // Every column a replacement reaches decides again.
  static constexpr bool kScreensReached = false;

  Kernel8(CDibImage& raw, const HotPixelBlock& block)
      : raw_(raw),
        layout_(BayerLayout::Of(block.phase)),
        // P - mean lies in -255 .. 255, so a threshold beyond decides as the nearest end.
        threshold_(std::clamp(block.threshold, -255, 256)),
        mRed_(GainMultiplier(block.red)),
        mBlue_(GainMultiplier(block.blue)) {
#ifdef ZINTOR_DEMOSAIC_SSE2
    // Gains too large for the lanes test every column one by one.
    if (demosaic_simd::Lanes8::GainFits(mRed_) && demosaic_simd::Lanes8::GainFits(mBlue_))
      maybeBright_ = RowKernels().maybeBright8;
#endif
  }

  // Marks the row's candidates; false when there are none.
  bool Candidates(int32_t r, uint64_t* words) const {
    return layout_.redColParity == 0 ? CandidatesFor<0>(r, words) : CandidatesFor<1>(r, words);
  }

  // The value pixel (r, c) takes on the frame as it is now, or -1.
  int32_t Replacement(int32_t r, int32_t c) const {
    const int32_t p = raw_.Row(r)[c];
    const int32_t mean = Mean(r, c);
    if (p - mean < threshold_) return -1;
    const DemosaicRows<uint8_t> rows(raw_.bits, raw_.stride, raw_.height, r, layout_);
    const auto color =
        DemosaicPoint(rows.WindowAt(c), rows.redRow, NearIndex(c, layout_.redColParity), mRed_, mBlue_, 255u);
    return StronglyColored(color.red, color.green, color.blue) ? mean : -1;
  }
  int32_t Mean(int32_t r, int32_t c) const { return SameColorMean<uint8_t>(raw_, r, c); }
  int32_t At(int32_t r, int32_t c) const { return raw_.Row(r)[c]; }
  void Store(int32_t r, int32_t c, int32_t v) const { raw_.Row(r)[c] = static_cast<uint8_t>(v); }

 private:
  // The cheap test marks possible outliers, a superset; only vectors
  // holding one get the exact test with the colour estimate.
  template <int kRedCol>
  ZINTOR_FLATTEN bool CandidatesFor(int32_t r, uint64_t* words) const {
    const int32_t end = raw_.width - kMargin;
#ifdef ZINTOR_DEMOSAIC_SSE2
    if (maybeBright_) {
      const RowMarks marks = threshold_ > 0
                                 ? maybeBright_(RowsAround<uint8_t>(raw_, r), kMargin, end, threshold_, words)
                                 : MarkAll(end, words);
      if (marks == RowMarks::kNone) return false;
      if (marks == RowMarks::kSome) {
        Refine<kRedCol>(r, words);
        return true;
      }
    }
#endif
    TestColumns(*this, r, kMargin, end, words);
    return true;
  }

#ifdef ZINTOR_DEMOSAIC_SSE2
  using Lanes = demosaic_simd::Lanes8;

  RowMarks MarkAll(int32_t end, uint64_t* words) const {
    for (int32_t c = kMargin; c < end; ++c) words[c >> 6] |= uint64_t{1} << (c & 63);
    return RowMarks::kSome;
  }

  // Replaces the marks by the exact decisions: vector groups of pairs where
  // they reach, single columns beyond.
  template <int kRedCol>
  void Refine(int32_t r, uint64_t* words) const {
    constexpr int32_t kColumns = 2 * Lanes::kPairs;
    const int32_t wordsPerRow = WordsPerRow(raw_.width);
    const int32_t limit = demosaic_simd::VectorPairLimit<Lanes>(raw_.width);
    const int32_t vectorEnd = limit > kMargin / 2 ? 2 * (limit - 1) + kColumns : kMargin;
    const DemosaicRows<uint8_t> rows(raw_.bits, raw_.stride, raw_.height, r, layout_);
    for (int32_t c = NextMark(words, wordsPerRow, kMargin); c != kNone; c = NextMark(words, wordsPerRow, c)) {
      if (c >= vectorEnd) {
        if (Replacement(r, c) < 0) words[c >> 6] &= ~(uint64_t{1} << (c & 63));
        ++c;
        continue;
      }
      const int32_t pair = std::min(c >> 1, limit - 1);
      ClearColumns(words, 2 * pair, kColumns);
      SetColumns(words, 2 * pair, ExactGroup<kRedCol>(rows, r, pair), kColumns);
      c = 2 * pair + kColumns;
    }
  }

  static void ClearColumns(uint64_t* words, int32_t column, int32_t count) {
    for (int32_t c = column; c < column + count; ++c) words[c >> 6] &= ~(uint64_t{1} << (c & 63));
  }
  static void SetColumns(uint64_t* words, int32_t column, uint32_t bits, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      if (bits >> i & 1) words[(column + i) >> 6] |= uint64_t{1} << ((column + i) & 63);
  }

  // The exact test of one group of pixel pairs, one bit per column.
  template <int kRedCol>
  uint32_t ExactGroup(const DemosaicRows<uint8_t>& rows, int32_t r, int32_t pair) const {
    using namespace demosaic_simd;
    const uint8_t *up = raw_.Row(r - 2), *mid = raw_.Row(r), *down = raw_.Row(r + 2);
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(threshold_ - 1));
    const __m128i strong = _mm_set1_epi16(kStrongColor);
    const auto far = [&](__m128i x, __m128i y) {
      return _mm_cmpgt_epi16(_mm_sub_epi16(_mm_max_epi16(x, y), _mm_min_epi16(x, y)), strong);
    };
    const auto colored = [&](__m128i red, __m128i green, __m128i blue) {
      const __m128i rg = far(red, green), rb = far(red, blue), gb = far(green, blue);
      return _mm_or_si128(_mm_and_si128(rg, _mm_or_si128(rb, gb)), _mm_and_si128(rb, gb));
    };
    const __m128i left = RowAt<Lanes>(mid, pair, -1), here = RowAt<Lanes>(mid, pair, 0);
    const __m128i right = RowAt<Lanes>(mid, pair, 1);
    const __m128i above = RowAt<Lanes>(up, pair, 0), below = RowAt<Lanes>(down, pair, 0);
    const auto outliers = [&](auto part) {
      const __m128i sum =
          _mm_add_epi16(_mm_add_epi16(part(left), part(right)), _mm_add_epi16(part(above), part(below)));
      return _mm_cmpgt_epi16(part(here), _mm_add_epi16(_mm_srli_epi16(sum, 2), limit));
    };
    const __m128i outEven = outliers([](__m128i v) { return Lanes::Even(v); });
    const __m128i outOdd = outliers([](__m128i v) { return Lanes::Odd(v); });
    if (_mm_movemask_epi8(_mm_or_si128(outEven, outOdd)) == 0) return 0;
    const auto p = ComputePairs<Lanes, kRedCol>(rows, pair, Lanes::Gain(mRed_), Lanes::Gain(mBlue_));
    const __m128i candEven = _mm_and_si128(outEven, colored(p.redEven, p.greenEven, p.blueEven));
    const __m128i candOdd = _mm_and_si128(outOdd, colored(p.redOdd, p.greenOdd, p.blueOdd));
    const __m128i bytes = _mm_packs_epi16(_mm_unpacklo_epi16(candEven, candOdd), _mm_unpackhi_epi16(candEven, candOdd));
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
  }
#endif

  CDibImage& raw_;
  BayerLayout layout_;
  int32_t threshold_;
  uint32_t mRed_, mBlue_;
  HotPixelRow8 maybeBright_ = nullptr;
};

// 16-bit: outliers away from their mean and from all eight neighbours.
class Kernel16 {
 public:
  // The neighbours above are columns c - 1 .. c + 1; two rows up, only the
  // same colour's sample in column c counts towards the mean.
  static constexpr ForcedReach kAbove{-1, 1}, kTwoAbove{0, 0};

  // The decisions test every column they visit again, the candidates' too:
  // the test costs about as much as looking up the candidate's mean.
  static constexpr bool kRetestsCandidates = true;
  // In the rows the filter screens, of the columns a replacement reaches,
  // only those Reach marks decide again.
  static constexpr bool kScreensReached = true;

  // A distance of 16-bit samples is below 65536, so a larger threshold decides as it.
  Kernel16(CDibImage& raw, int32_t threshold)
      : raw_(raw),
        threshold_(threshold),
        rows_(threshold > 0 ? RowKernels() : HotPixelRowKernels{})
#ifdef ZINTOR_DEMOSAIC_SSE2
        ,
        step_(_mm_set1_epi16(static_cast<int16_t>(std::clamp(threshold, 1, 65536) - 1))),
        tested_(threshold > 0 ? kRingLanes : 0)
#endif
  {
  }

  // Marks the row's candidates; false when there are none.
  ZINTOR_FLATTEN bool Candidates(int32_t r, uint64_t* words) const {
    const int32_t end = raw_.width - kMargin;
    const HotPixelRow16 isolated = rows_.isolated16;
    if (!isolated || !isolated(RowsAround<uint16_t>(raw_, r), kMargin, end, std::min(threshold_, 65536), words))
      TestColumns(*this, r, kMargin, end, words);
    return true;
  }

  // Marks the pixels whose eight neighbours are all at least the threshold
  // away from P on the unfiltered frame, the only ones the decisions can
  // replace: P keeps its sample until it decides, and so do the neighbours
  // after it; one before it that is near P decides with P among its
  // neighbours and keeps its sample too.
  ZINTOR_FLATTEN void Reach(int32_t r, uint64_t* words) const {
    const int32_t end = raw_.width - kMargin;
    const HotPixelRow16 reach = rows_.reach16;
    if (reach && reach(RowsAround<uint16_t>(raw_, r), kMargin, end, std::min(threshold_, 65536), words)) return;
    ReachColumns(r, end, words);
  }

  // Both in one pass over the rows.
  ZINTOR_FLATTEN bool CandidatesAndReach(int32_t r, uint64_t* words, uint64_t* reach) const {
    const int32_t end = raw_.width - kMargin;
    const HotPixelBoth16 both = rows_.isolatedReach16;
    if (!both || !both(RowsAround<uint16_t>(raw_, r), kMargin, end, std::min(threshold_, 65536), words, reach)) {
      Candidates(r, words);
      Reach(r, reach);
    }
    return true;
  }

#ifdef ZINTOR_DEMOSAIC_SSE2
  // Without branches on the samples: the eight neighbours and the mean in
  // the lanes of one vector pair, each near P when its distance minus the
  // step saturates to zero.
  ZINTOR_ALWAYS_INLINE int32_t Replacement(int32_t r, int32_t c) const {
    const uint16_t* row = RowOf<uint16_t>(raw_, r);
    const int32_t mean = Mean(r, c);
    // Lanes 0..2 and 4..6: columns c - 1 .. c + 1 above and below.
    const __m128i ring = _mm_unpacklo_epi64(Four(RowOf<uint16_t>(raw_, r - 1) + c - 1),
                                            Four(RowOf<uint16_t>(raw_, r + 1) + c - 1));
    // Lanes 0..2: column c - 1, the mean in place of P, column c + 1.
    const __m128i mid = _mm_insert_epi16(Four(row + c - 1), mean, 1);
    const __m128i p = _mm_set1_epi16(static_cast<int16_t>(row[c]));
    const auto near = [&](__m128i v) {
      const __m128i distance = _mm_or_si128(_mm_subs_epu16(v, p), _mm_subs_epu16(p, v));
      return _mm_cmpeq_epi16(_mm_subs_epu16(distance, step_), _mm_setzero_si128());
    };
    const auto lanes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(near(ring), near(mid))));
    return lanes & tested_ ? -1 : mean;
  }
#else
  int32_t Replacement(int32_t r, int32_t c) const {
    const uint16_t* row = RowOf<uint16_t>(raw_, r);
    const uint16_t* above = RowOf<uint16_t>(raw_, r - 1);
    const uint16_t* below = RowOf<uint16_t>(raw_, r + 1);
    const int32_t p = row[c];
    const int32_t mean = Mean(r, c);
    if (std::abs(p - mean) < threshold_) return -1;
    const int32_t neighbours[8] = {above[c - 1], above[c],     above[c + 1], row[c - 1],
                                   row[c + 1],   below[c - 1], below[c],     below[c + 1]};
    for (int32_t n : neighbours)
      if (std::abs(n - p) < threshold_) return -1;
    return mean;
  }
#endif
  int32_t Mean(int32_t r, int32_t c) const { return SameColorMean<uint16_t>(raw_, r, c); }
  int32_t At(int32_t r, int32_t c) const { return RowOf<uint16_t>(raw_, r)[c]; }
  void Store(int32_t r, int32_t c, int32_t v) const {
    reinterpret_cast<uint16_t*>(raw_.Row(r))[c] = static_cast<uint16_t>(v);
  }

 private:
  // Reach for columns [kMargin, end) one by one.
  void ReachColumns(int32_t r, int32_t end, uint64_t* words) const {
    const uint16_t* const rows[3] = {RowOf<uint16_t>(raw_, r - 1), RowOf<uint16_t>(raw_, r),
                                     RowOf<uint16_t>(raw_, r + 1)};
    for (int32_t c = kMargin; c < end; ++c) {
      const int32_t p = rows[1][c];
      bool far = true;
      for (int32_t dy = 0; dy < 3; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (dy != 1 || dx != 0) far = far && std::abs(rows[dy][c + dx] - p) >= threshold_;
      if (far) words[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }

  CDibImage& raw_;
  int32_t threshold_;
  HotPixelRowKernels rows_;  // the row tests; none when every pixel is an outlier
#ifdef ZINTOR_DEMOSAIC_SSE2
  static __m128i Four(const uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  // Bits of the packed lanes a decision tests: the ring's six, the row's three.
  static constexpr uint32_t kRingLanes = 0x777;
  __m128i step_;
  uint32_t tested_;  // none when every pixel is an outlier
#endif
};

}  // namespace
