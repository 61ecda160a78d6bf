#include "imaging/hot_pixel_filter.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/demosaic_groups.h"
#include "imaging/force_inline.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kPrefetchRows = 8;
constexpr int32_t kStrongColor = 30;  // a channel pair differing by more is coloured

template <typename Sample>
const Sample* RowOf(const CDibImage& raw, int32_t r) {
  return reinterpret_cast<const Sample*>(raw.Row(r));
}

[[maybe_unused]] void SetCandidates(uint64_t* words, int32_t column, uint32_t bits, int32_t count) {
  const uint64_t mask = count >= 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1);
  const uint64_t value = bits & mask;
  const int32_t word = column >> 6, shift = column & 63;
  words[word] |= value << shift;
  if (shift + count > 64) words[word + 1] |= value >> (64 - shift);
}

// Columns [first, end) the vector test does not reach, tested one by one.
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

// 8-bit: bright outliers whose colour estimate is strongly coloured.
class Kernel8 {
 public:
  Kernel8(CDibImage& raw, const HotPixelBlock& block)
      : raw_(raw),
        layout_(BayerLayout::Of(block.phase)),
        threshold_(block.threshold),
        mRed_(GainMultiplier(block.red)),
        mBlue_(GainMultiplier(block.blue)) {}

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
  // Vectorised test of one row on the frame as it is: only groups holding a
  // bright outlier need the colour estimate, so most skip the demosaic.
  template <int kRedCol>
  ZINTOR_FLATTEN void CandidatesFor(int32_t r, uint64_t* words) const {
    int32_t c = kMargin;
#ifdef ZINTOR_DEMOSAIC_SSE2
    using namespace demosaic_simd;
    // Gains too large for the lanes test every column one by one.
    if (!Lanes8::GainFits(mRed_) || !Lanes8::GainFits(mBlue_) || ActiveSimdPath() == SimdPath::kScalar)
      return TestColumns(*this, r, c, raw_.width - kMargin, words);
    const DemosaicRows<uint8_t> rows(raw_.bits, raw_.stride, raw_.height, r, layout_);
    const uint8_t *up = raw_.Row(r - 2), *mid = raw_.Row(r), *down = raw_.Row(r + 2);
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(threshold_ - 1));
    const __m128i strong = _mm_set1_epi16(kStrongColor);
    const __m128i mRed = Lanes8::Gain(mRed_), mBlue = Lanes8::Gain(mBlue_);
    const auto far = [&](__m128i x, __m128i y) {
      return _mm_cmpgt_epi16(_mm_sub_epi16(_mm_max_epi16(x, y), _mm_min_epi16(x, y)), strong);
    };
    const auto colored = [&](__m128i red, __m128i green, __m128i blue) {
      const __m128i rg = far(red, green), rb = far(red, blue), gb = far(green, blue);
      return _mm_or_si128(_mm_and_si128(rg, _mm_or_si128(rb, gb)), _mm_and_si128(rb, gb));
    };
    const auto even = [](__m128i v) { return Lanes8::Even(v); };
    const auto odd = [](__m128i v) { return Lanes8::Odd(v); };
    const int32_t k = ForEachPairGroup<Lanes8>(kMargin / 2, raw_.width, [&](int32_t pair) {
      const __m128i left = RowAt<Lanes8>(mid, pair, -1), here = RowAt<Lanes8>(mid, pair, 0);
      const __m128i right = RowAt<Lanes8>(mid, pair, 1);
      const __m128i above = RowAt<Lanes8>(up, pair, 0), below = RowAt<Lanes8>(down, pair, 0);
      const auto outliers = [&](auto part) {
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(part(left), part(right)), _mm_add_epi16(part(above), part(below)));
        return _mm_cmpgt_epi16(part(here), _mm_add_epi16(_mm_srli_epi16(sum, 2), limit));
      };
      const __m128i outEven = outliers(even), outOdd = outliers(odd);
      if (_mm_movemask_epi8(_mm_or_si128(outEven, outOdd)) == 0) return;
      const auto p = ComputePairs<Lanes8, kRedCol>(rows, pair, mRed, mBlue);
      const __m128i candEven = _mm_and_si128(outEven, colored(p.redEven, p.greenEven, p.blueEven));
      const __m128i candOdd = _mm_and_si128(outOdd, colored(p.redOdd, p.greenOdd, p.blueOdd));
      const __m128i bytes =
          _mm_packs_epi16(_mm_unpacklo_epi16(candEven, candOdd), _mm_unpackhi_epi16(candEven, candOdd));
      SetCandidates(words, 2 * pair, static_cast<uint32_t>(_mm_movemask_epi8(bytes)), 16);
    });
    c = std::max(c, 2 * k);
#endif
    TestColumns(*this, r, c, raw_.width - kMargin, words);
  }

  CDibImage& raw_;
  BayerLayout layout_;
  int32_t threshold_;
  uint32_t mRed_, mBlue_;
};

// 16-bit: outliers away from their mean and from all eight neighbours.
class Kernel16 {
 public:
  Kernel16(CDibImage& raw, int32_t threshold) : raw_(raw), threshold_(threshold) {}

  ZINTOR_FLATTEN void Candidates(int32_t r, uint64_t* words) const {
    int32_t c = kMargin;
#ifdef ZINTOR_DEMOSAIC_SSE2
    // Eight pixels per group; a group reads two samples beyond its last.
    constexpr int32_t kGroup = 8;
    const int32_t last = raw_.width - kMargin - kGroup;
    if (threshold_ > 0 && last >= kMargin && ActiveSimdPath() != SimdPath::kScalar) {
      for (; c <= last; c += kGroup) SetCandidates(words, c, Group(r, c), kGroup);
      if (c - kGroup < last) SetCandidates(words, last, Group(r, last), kGroup);
      c = raw_.width - kMargin;
    }
#endif
    TestColumns(*this, r, c, raw_.width - kMargin, words);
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
#ifdef ZINTOR_DEMOSAIC_SSE2
  // Candidate bits of pixels c .. c+7, with 16-bit arithmetic throughout:
  // the mean sums quarters and the low bits apart, differences are unsigned.
  uint32_t Group(int32_t r, int32_t c) const {
    using demosaic_simd::Load;
    const auto at = [&](int32_t row, int32_t col) { return Load(RowOf<uint16_t>(raw_, row) + col); };
    const __m128i p = at(r, c);
    const __m128i ring[8] = {at(r - 1, c - 1), at(r - 1, c),     at(r - 1, c + 1), at(r, c - 1),
                             at(r, c + 1),     at(r + 1, c - 1), at(r + 1, c),     at(r + 1, c + 1)};
    const __m128i same[4] = {at(r, c - 2), at(r, c + 2), at(r - 2, c), at(r + 2, c)};
    const __m128i three = _mm_set1_epi16(3);
    __m128i quarters = _mm_setzero_si128(), rests = _mm_setzero_si128();
    for (const __m128i& v : same) {
      quarters = _mm_add_epi16(quarters, _mm_srli_epi16(v, 2));
      rests = _mm_add_epi16(rests, _mm_and_si128(v, three));
    }
    const __m128i mean = _mm_add_epi16(quarters, _mm_srli_epi16(rests, 2));
    const __m128i step = _mm_set1_epi16(static_cast<int16_t>(threshold_ - 1));
    const __m128i zero = _mm_setzero_si128();
    const auto near = [&](__m128i x, __m128i y) {
      const __m128i distance = _mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x));
      return _mm_cmpeq_epi16(_mm_subs_epu16(distance, step), zero);
    };
    __m128i fails = near(p, mean);
    for (const __m128i& n : ring) fails = _mm_or_si128(fails, near(n, p));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(fails, zero))) & 0xFF;
  }
#endif

  CDibImage& raw_;
  int32_t threshold_;
};

}  // namespace

void HotPixelFilter::Size(const CDibImage& raw) {
  const int32_t words = (raw.width + 63) / 64;
  const size_t total = static_cast<size_t>(words) * raw.height;
  if (words != wordsPerRow_ || candidates_.size() != total) {
    wordsPerRow_ = words;
    candidates_.assign(total, 0);
  }
  rowHasCandidates_.resize(static_cast<size_t>(raw.height));
  means_.resize(static_cast<size_t>(raw.height));
  for (auto& list : replaced_) list.reserve(raw.width);
  forced_.reserve(4 * static_cast<size_t>(raw.width));
}

// The sequential pass reaches each candidate's rows cold, and after a
// replacement the pixels it makes decide read two rows further down; asking
// for all of them a few rows ahead hides most of the misses.
void HotPixelFilter::PrefetchCandidates(const CDibImage& raw, int32_t r) const {
  if (!rowHasCandidates_[r]) return;
  const uint64_t* words = candidates_.data() + static_cast<size_t>(r) * wordsPerRow_;
  const int32_t bytes = raw.bitCount / 8;
  for (int32_t word = 0; word < wordsPerRow_; ++word) {
    for (uint64_t bits = words[word]; bits; bits &= bits - 1) {
      const int32_t c = word * 64 + std::countr_zero(bits);
      for (int32_t y = r - kMargin; y <= std::min(r + 2 * kMargin, raw.height - 1); ++y)
        ZINTOR_PREFETCH(raw.Row(y) + c * bytes);
    }
  }
}

// Columns a replacement at column m of the two rows above makes row r
// decide: m-1 .. m+2 read it.
void HotPixelFilter::CollectForced(int32_t r) {
  forced_.clear();
  for (int back = 1; back <= 2; ++back)
    for (int32_t m : replaced_[(r - back) % 3])
      for (int32_t c = m - 1; c <= m + 2; ++c) forced_.push_back(c);
  if (forced_.empty()) return;
  std::sort(forced_.begin(), forced_.end());
  forced_.erase(std::unique(forced_.begin(), forced_.end()), forced_.end());
}

int32_t HotPixelFilter::NextCandidate(int32_t r, int32_t c) const {
  if (!rowHasCandidates_[r]) return std::numeric_limits<int32_t>::max();
  const uint64_t* words = candidates_.data() + static_cast<size_t>(r) * wordsPerRow_;
  for (int32_t word = c >> 6; word < wordsPerRow_; ++word) {
    uint64_t bits = words[word];
    if (word == (c >> 6)) bits &= ~uint64_t{0} << (c & 63);
    if (bits) return word * 64 + std::countr_zero(bits);
  }
  return std::numeric_limits<int32_t>::max();
}

template <class Kernel>
int32_t HotPixelFilter::DecideRow(const Kernel& kernel, int32_t r, int32_t width) {
  CollectForced(r);
  std::vector<int32_t>& replacedHere = replaced_[r % 3];
  replacedHere.clear();
  int32_t count = 0;
  size_t nextForced = 0;
  int32_t pendingEnd = 0;  // a replacement makes the next two columns of the row decide
  const std::vector<uint16_t>& means = means_[r];
  size_t candidateIndex = 0;
  for (int32_t c = kMargin;;) {
    const int32_t candidate = NextCandidate(r, c);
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
    const int32_t value = inputsKept ? means[candidateIndex] : kernel.Replacement(r, c);
    candidateIndex += isCandidate ? 1 : 0;
    if (value >= 0) {
      kernel.Store(r, c, value);
      replacedHere.push_back(c);
      pendingEnd = c + 3;
      ++count;
    }
    ++c;
  }
}

template <class Kernel>
int32_t HotPixelFilter::Run(CDibImage& raw, const Kernel& kernel, BandPool* pool) {
  const int32_t w = raw.width, h = raw.height;
  if (w <= 2 * kMargin || h <= 2 * kMargin) return 0;
  Size(raw);
  ForEachBand(pool, kMargin, h - kMargin, kMinBandRows, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      uint64_t* words = candidates_.data() + static_cast<size_t>(r) * wordsPerRow_;
      std::fill(words, words + wordsPerRow_, 0);
      kernel.Candidates(r, words);
      rowHasCandidates_[r] = std::any_of(words, words + wordsPerRow_, [](uint64_t v) { return v != 0; });
      std::vector<uint16_t>& means = means_[r];
      means.clear();
      for (int32_t word = 0; word < wordsPerRow_; ++word)
        for (uint64_t bits = words[word]; bits; bits &= bits - 1)
          means.push_back(static_cast<uint16_t>(kernel.Mean(r, word * 64 + std::countr_zero(bits))));
    }
  });
  int32_t count = 0;
  for (auto& list : replaced_) list.clear();
  for (int32_t r = kMargin; r < h - kMargin; ++r) {
    if (r + kPrefetchRows < h - kMargin) PrefetchCandidates(raw, r + kPrefetchRows);
    // Rows without candidates and without replacements above have nothing to decide.
    if (!rowHasCandidates_[r] && replaced_[(r - 1) % 3].empty() && replaced_[(r - 2) % 3].empty()) {
      replaced_[r % 3].clear();
      continue;
    }
    count += DecideRow(kernel, r, w);
  }
  return count;
}

int32_t HotPixelFilter::Run8(CDibImage& raw, const HotPixelBlock& block, BandPool* pool) {
  if (raw.bitCount != 8) return 0;
  return Run(raw, Kernel8(raw, block), pool);
}

int32_t HotPixelFilter::Run16(CDibImage& raw, int32_t threshold, BandPool* pool) {
  if (raw.bitCount != 16) return 0;
  return Run(raw, Kernel16(raw, threshold), pool);
}
