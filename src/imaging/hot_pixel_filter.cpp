#include "imaging/hot_pixel_filter.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <span>

#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/demosaic_groups.h"
#include "imaging/force_inline.h"
#include "imaging/hot_pixel_filter_rows.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kPrefetchAhead = 0;  // candidates
constexpr int32_t kStrongColor = 30;   // a channel pair differing by more is coloured
constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
// A follower's top rows read rows up to 3, reflected from above the frame.
constexpr int32_t kFollowTopRows = 4;
constexpr int32_t kFoundLookAhead = 64;  // rows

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

// Bands of candidates: kMinBandRows rows each from the top of the filtered rows.
int32_t BandsOf(int32_t rows) { return (rows + kMinBandRows - 1) / kMinBandRows; }
int32_t BandTop(int32_t band) { return kMargin + band * kMinBandRows; }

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
    case SimdPath::kAvx2:
      if (const HotPixelRowKernels avx2 = HotPixelRowsAvx2(); avx2.maybeBright8 && avx2.isolated16) return avx2;
      [[fallthrough]];
    case SimdPath::kSse2:
#ifdef ZINTOR_DEMOSAIC_SSE2
      return {hot_pixel_simd::MarkMaybeBright8<hot_pixel_simd::Vector<16>>,
              hot_pixel_simd::MarkIsolated16<hot_pixel_simd::Vector<16>>};
#endif
    case SimdPath::kScalar:
      break;
  }
  return {nullptr, nullptr};
}

// 8-bit: bright outliers whose colour estimate is strongly coloured.
class Kernel8 {
 public:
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

  void Candidates(int32_t r, uint64_t* words) const {
    if (layout_.redColParity == 0)
      CandidatesFor<0>(r, words);
    else
      CandidatesFor<1>(r, words);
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
  void Store(int32_t r, int32_t c, int32_t v) const { raw_.Row(r)[c] = static_cast<uint8_t>(v); }

 private:
  // The cheap test marks possible outliers, a superset; only vectors
  // holding one get the exact test with the colour estimate.
  template <int kRedCol>
  ZINTOR_FLATTEN void CandidatesFor(int32_t r, uint64_t* words) const {
    const int32_t end = raw_.width - kMargin;
#ifdef ZINTOR_DEMOSAIC_SSE2
    if (maybeBright_) {
      bool marked = threshold_ > 0 ? maybeBright_(RowsAround<uint8_t>(raw_, r), kMargin, end, threshold_, words)
                                   : MarkAll(end, words);
      if (marked) return Refine<kRedCol>(r, words);
    }
#endif
    TestColumns(*this, r, kMargin, end, words);
  }

#ifdef ZINTOR_DEMOSAIC_SSE2
  using Lanes = demosaic_simd::Lanes8;

  bool MarkAll(int32_t end, uint64_t* words) const {
    for (int32_t c = kMargin; c < end; ++c) words[c >> 6] |= uint64_t{1} << (c & 63);
    return true;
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
  // A distance of 16-bit samples is below 65536, so a larger threshold decides as it.
  Kernel16(CDibImage& raw, int32_t threshold)
      : raw_(raw), threshold_(threshold), isolated_(threshold > 0 ? RowKernels().isolated16 : nullptr) {}

  ZINTOR_FLATTEN void Candidates(int32_t r, uint64_t* words) const {
    const int32_t end = raw_.width - kMargin;
    if (isolated_ && isolated_(RowsAround<uint16_t>(raw_, r), kMargin, end, std::min(threshold_, 65536), words))
      return;
    TestColumns(*this, r, kMargin, end, words);
  }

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
  int32_t Mean(int32_t r, int32_t c) const { return SameColorMean<uint16_t>(raw_, r, c); }
  void Store(int32_t r, int32_t c, int32_t v) const {
    reinterpret_cast<uint16_t*>(raw_.Row(r))[c] = static_cast<uint16_t>(v);
  }

 private:
  CDibImage& raw_;
  int32_t threshold_;
  HotPixelRow16 isolated_;
};

}  // namespace

void HotPixelFilter::Size(const CDibImage& raw) {
  wordsPerRow_ = WordsPerRow(raw.width);
  marks_.resize(static_cast<size_t>(wordsPerRow_) * raw.height);
  bandCandidates_.resize(static_cast<size_t>(BandsOf(raw.height - 2 * kMargin)));
  rowEnds_.resize(static_cast<size_t>(raw.height));
  for (auto& list : replaced_) list.reserve(raw.width);
  forced_.reserve(4 * static_cast<size_t>(raw.width));
}

template <class Kernel>
void HotPixelFilter::FindCandidates(const Kernel& kernel, int32_t band, int32_t end) {
  std::vector<Candidate>& list = bandCandidates_[static_cast<size_t>(band)];
  list.clear();
  for (int32_t r = BandTop(band); r < end; ++r) {
    uint64_t* words = marks_.data() + static_cast<size_t>(r) * wordsPerRow_;
    std::fill(words, words + wordsPerRow_, 0);
    kernel.Candidates(r, words);
    for (int32_t word = 0; word < wordsPerRow_; ++word) {
      for (uint64_t bits = words[word]; bits; bits &= bits - 1) {
        const int32_t c = word * 64 + std::countr_zero(bits);
        list.push_back(Candidate{c, kernel.Mean(r, c)});
      }
    }
    rowEnds_[static_cast<size_t>(r)] = static_cast<int32_t>(list.size());
  }
}

std::span<const HotPixelFilter::Candidate> HotPixelFilter::CandidatesOf(int32_t r) const {
  const int32_t band = (r - kMargin) / kMinBandRows;
  const int32_t begin = r == BandTop(band) ? 0 : rowEnds_[static_cast<size_t>(r) - 1];
  return {bandCandidates_[static_cast<size_t>(band)].data() + begin,
          static_cast<size_t>(rowEnds_[static_cast<size_t>(r)] - begin)};
}

// The sequential pass reaches each candidate's rows cold, and after a
// replacement the pixels it makes decide read two rows further down; asking
// for them a few candidates ahead hides most of the misses, however far
// apart the candidates are.
void HotPixelFilter::StartPrefetch(const CDibImage& raw) {
  prefetchFrame_ = &raw;
  prefetchRow_ = kMargin;
  prefetchIndex_ = 0;
  for (int32_t i = 0; i < kPrefetchAhead; ++i) PrefetchNext();
}

void HotPixelFilter::PrefetchNext() {
  const CDibImage& raw = *prefetchFrame_;
  const int32_t last = foundRows_;
  while (prefetchRow_ < last && prefetchIndex_ >= CandidatesOf(prefetchRow_).size()) {
    ++prefetchRow_;
    prefetchIndex_ = 0;
  }
  if (prefetchRow_ >= last) return;
  const int32_t offset = CandidatesOf(prefetchRow_)[prefetchIndex_++].column * (raw.bitCount / 8);
  for (int32_t y = prefetchRow_ - kMargin; y <= std::min(prefetchRow_ + 2 * kMargin, raw.height - 1); ++y)
    ZINTOR_PREFETCH(raw.Row(y) + offset);
}

// Columns a replacement at column m of the two rows above makes row r
// decide: m-1 .. m+2 read it. Each row's replacements are in column order,
// so the two lists merge in one walk into ascending, distinct columns (a
// frame full of fine detail replaces thousands of pixels a row).
void HotPixelFilter::CollectForced(int32_t r) {
  forced_.clear();
  const std::vector<int32_t>& above = replaced_[(r - 1) % 3];
  const std::vector<int32_t>& twoAbove = replaced_[(r - 2) % 3];
  size_t i = 0, j = 0;
  int32_t next = std::numeric_limits<int32_t>::min();  // first column not yet listed
  while (i < above.size() || j < twoAbove.size()) {
    const bool fromAbove = j == twoAbove.size() || (i < above.size() && above[i] < twoAbove[j]);
    const int32_t m = fromAbove ? above[i++] : twoAbove[j++];
    for (int32_t c = std::max(m - 1, next); c <= m + 2; ++c) forced_.push_back(c);
    next = std::max(next, m + 3);
  }
}

template <class Kernel>
int32_t HotPixelFilter::DecideRow(const Kernel& kernel, int32_t r, int32_t width) {
  CollectForced(r);
  std::vector<int32_t>& replacedHere = replaced_[r % 3];
  replacedHere.clear();
  int32_t count = 0;
  size_t nextForced = 0;
  int32_t pendingEnd = 0;  // a replacement makes the next two columns of the row decide
  const std::span<const Candidate> candidates = CandidatesOf(r);
  size_t candidateIndex = 0;
  for (int32_t c = kMargin;;) {
    const int32_t candidate = candidateIndex < candidates.size() ? candidates[candidateIndex].column : kNone;
    int32_t next = candidate;
    while (nextForced < forced_.size() && forced_[nextForced] < c) ++nextForced;
    const bool forced = nextForced < forced_.size() && forced_[nextForced] <= next;
    if (forced) next = forced_[nextForced];
    if (c < pendingEnd) next = c;
    if (next >= width - kMargin) return count;
    c = next;
    // A candidate no replacement reached decides as on the unfiltered frame:
    // replaced by the mean the candidate pass took.
    const bool isCandidate = c == candidate;
    const bool inputsKept = isCandidate && c >= pendingEnd && !(forced && forced_[nextForced] == c);
    const int32_t value = inputsKept ? candidates[candidateIndex].mean : kernel.Replacement(r, c);
    if (isCandidate) {
      ++candidateIndex;
      PrefetchNext();
    }
    if (value >= 0) {
      kernel.Store(r, c, value);
      replacedHere.push_back(c);
      pendingEnd = c + 3;
      ++count;
    }
    ++c;
  }
}

// The decisions in memory order. awaitFound(r) returns, once the candidates
// of rows up to r are found, the first row whose candidates may not be;
// decided(r) hears that rows up to r are final.
template <class Kernel, class AwaitFound, class Decided>
int32_t HotPixelFilter::DecideAll(const Kernel& kernel, const CDibImage& raw, AwaitFound&& awaitFound,
                                  Decided&& decided) {
  const int32_t w = raw.width, h = raw.height;
  int32_t count = 0;
  for (auto& list : replaced_) list.clear();
  // Rows r - 2 .. r + 2 read row r: it changes only when their candidates are found.
  foundRows_ = kMargin;
  const auto find = [&](int32_t r) {
    const int32_t last = std::min(r + kMargin, h - kMargin - 1);
    if (last >= foundRows_) foundRows_ = awaitFound(last);
  };
  find(kMargin);
  StartPrefetch(raw);
  for (int32_t r = kMargin; r < h - kMargin; ++r) {
    find(r);
    // Rows without candidates and without replacements above have nothing to decide.
    if (CandidatesOf(r).empty() && replaced_[(r - 1) % 3].empty() && replaced_[(r - 2) % 3].empty()) {
      replaced_[r % 3].clear();
    } else {
      count += DecideRow(kernel, r, w);
    }
    decided(r);
  }
  return count;
}

template <class Kernel>
int32_t HotPixelFilter::Run(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow) {
  const int32_t w = raw.width, h = raw.height;
  if (w <= 2 * kMargin || h <= 2 * kMargin) {
    if (follow) ForEachBand(pool, 0, h, kMinBandRows, *follow);
    return 0;
  }
  Size(raw);
  return RunBands(raw, kernel, pool, follow);
}

// One run of the pool hands out, in this order, the decisions, the bands
// that find the candidates, and the follower's bands. A band of candidates
// goes to whoever claims it first: the decisions claim the next one they
// need themselves unless another thread already runs it, so they start on
// the first rows at once and never wait for a band nobody took. The
// follower's bands wait for the decisions, handed out before them, and
// trail them.
template <class Kernel>
int32_t HotPixelFilter::RunBands(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow) {
  const int32_t h = raw.height;
  const int32_t findBands = BandsOf(h - 2 * kMargin);
  if (bandStates_ != findBands) {
    claimed_ = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(findBands));
    found_ = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(findBands));
    bandStates_ = findBands;
    generation_ = 0;
  }
  if (++generation_ == 0) {  // wrapped: no band may look claimed by an old run
    for (int32_t band = 0; band < findBands; ++band) claimed_[band].store(0), found_[band].store(0);
    generation_ = 1;
  }
  const uint32_t run = generation_;
  decided_.store(kMargin, std::memory_order_relaxed);
  const auto bandOf = [](int32_t r) { return (r - kMargin) / kMinBandRows; };
  const auto bottomOf = [&](int32_t band) { return std::min(BandTop(band + 1), h - kMargin); };
  const auto isFound = [&](int32_t band) { return found_[band].load(std::memory_order_acquire) == run; };
  // Finds the band's candidates unless another thread has claimed it.
  const auto claim = [&](int32_t band) {
    if (claimed_[band].exchange(run, std::memory_order_acq_rel) == run) return false;
    FindCandidates(kernel, band, bottomOf(band));
    found_[band].store(run, std::memory_order_release);
    return true;
  };
  const int32_t decisions = 0, followers = follow ? BandsOf(h) : 0;
  int32_t count = 0;
  ForEachBand(pool, 0, 1 + findBands + followers, 1, [&](int32_t first, int32_t end) {
    for (int32_t item = first; item < end; ++item) {
      if (item == decisions) {
        count = DecideAll(
            kernel, raw,
            [&](int32_t last) {
              int32_t r = foundRows_;
              for (; r <= last; r = bottomOf(bandOf(r)))
                if (!claim(bandOf(r))) AwaitEarlierBand([&] { return isFound(bandOf(r)); });
              // Rows found beyond, for the prefetch.
              while (r < std::min(last + kFoundLookAhead, h - kMargin) && isFound(bandOf(r))) r = bottomOf(bandOf(r));
              return r;
            },
            // Published as a follower's band needs it, up to the row below
            // the band, so that the line its waiters poll moves seldom.
            [&](int32_t r) {
              if (r % kMinBandRows == 0) decided_.store(r + 1, std::memory_order_release);
            });
        decided_.store(h, std::memory_order_release);
      } else if (item <= findBands) {
        claim(item - 1);
      } else {
        const int32_t top = (item - 1 - findBands) * kMinBandRows, bottom = std::min(top + kMinBandRows, h);
        const int32_t needed = std::min(h, std::max(bottom + 1, kFollowTopRows));
        AwaitEarlierBand([&] { return decided_.load(std::memory_order_acquire) >= needed; });
        (*follow)(top, bottom);
      }
    }
  });
  return count;
}

int32_t HotPixelFilter::Run8(CDibImage& raw, const HotPixelBlock& block, BandPool* pool, const BandBody* follow) {
  if (raw.bitCount != 8) {
    if (follow) ForEachBand(pool, 0, raw.height, kMinBandRows, *follow);
    return 0;
  }
  return Run(raw, Kernel8(raw, block), pool, follow);
}

int32_t HotPixelFilter::Run16(CDibImage& raw, int32_t threshold, BandPool* pool, const BandBody* follow) {
  if (raw.bitCount != 16) {
    if (follow) ForEachBand(pool, 0, raw.height, kMinBandRows, *follow);
    return 0;
  }
  return Run(raw, Kernel16(raw, threshold), pool, follow);
}
