#include "imaging/hot_pixel_filter.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <span>

#include "imaging/band_pool.h"
#include "imaging/force_inline.h"
#include "imaging/hot_pixel_kernels.h"
#include "imaging/pixel_op.h"

namespace {

constexpr int32_t kPrefetchAhead = 8;  // candidates
// A follower's band reads from two rows above it to the row below it; its
// top rows read rows up to 3, reflected from above the frame.
constexpr int32_t kFollowRowsAbove = 2;
constexpr int32_t kFollowTopRows = 4;
constexpr int32_t kFoundLookAhead = 64;  // rows
// Candidates in kScreenRows rows (a row and the two above it) from which
// the reach of their replacements is screened: fewer reach fewer columns
// than the screen costs.
constexpr int32_t kScreenCandidates = 4, kScreenRows = 3;
// Rows of a band of decisions at least, so that its seam costs little.
constexpr int32_t kMinDecisionRows = 64;
// Rows below a band's top a follower's early bands start: its seam's
// decisions seldom change rows further down, and a seam decided ahead of
// its turn stops short of the rows they read.
constexpr int32_t kEarlyFollowGuard = 12;
// Bands placed by the last run's costs have at least this many rows; the
// fit of those costs counts only when the bands' rows and replacements do
// not go together (the determinant is at least this share of what it would
// be if they were unrelated), and a replacement costs at most this many rows.
constexpr int32_t kMinCostRows = 32;
constexpr double kCostFitSpread = 0.05;
constexpr double kMostReplacementRows = 16;
// The weight of the runs before in a band's start lag.
constexpr double kLagSmoothing = 0.5;

// The states of a seam decided ahead of its turn.
constexpr int32_t kSeamIdle = 0, kSeamRunning = 1, kSeamDone = 2, kSeamBarred = 3;

// Bands of candidates: kMinBandRows rows each from the top of the filtered rows.
int32_t BandsOf(int32_t rows) { return (rows + kMinBandRows - 1) / kMinBandRows; }
int32_t BandTop(int32_t band) { return kMargin + band * kMinBandRows; }

}  // namespace

void HotPixelFilter::Size(const CDibImage& raw, int32_t decisionBands, bool screens) {
  wordsPerRow_ = WordsPerRow(raw.width);
  marks_.resize(static_cast<size_t>(wordsPerRow_) * raw.height);
  if (screens) reach_.resize(marks_.size()), screened_.resize(static_cast<size_t>(raw.height));
  bandCandidates_.resize(static_cast<size_t>(BandsOf(raw.height - 2 * kMargin)));
  rowEnds_.resize(static_cast<size_t>(raw.height));
  if (decisionBands_.size() < static_cast<size_t>(decisionBands)) {
    decisionBands_.resize(static_cast<size_t>(decisionBands));
    walks_.resize(static_cast<size_t>(decisionBands));
    seams_.resize(static_cast<size_t>(decisionBands));
    earlyLeft_ = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(decisionBands));
    seamArrivals_ = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(decisionBands));
    seamState_ = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(decisionBands));
  }
  const auto reserve = [&](Walk& walk) {
    for (auto& list : walk.replaced) list.reserve(raw.width);
    walk.forced.assign(static_cast<size_t>(wordsPerRow_) + 1, 0);
  };
  for (Walk& walk : walks_) reserve(walk);
  reserve(stitchWalk_);
}

template <class Kernel>
void HotPixelFilter::FindCandidates(const Kernel& kernel, int32_t band, int32_t end) {
  std::vector<Candidate>& list = bandCandidates_[static_cast<size_t>(band)];
  // A band that held many candidates in the last run screens every row, in
  // the same pass as it finds them.
  const int64_t lastRun = static_cast<int64_t>(list.size()), rows = end - BandTop(band);
  const bool dense = Kernel::kScreensReached && lastRun * kScreenRows >= kScreenCandidates * rows;
  list.clear();
  for (int32_t r = BandTop(band); r < end; ++r) {
    const size_t at = static_cast<size_t>(r) * wordsPerRow_;
    uint64_t* words = marks_.data() + at;
    std::fill(words, words + wordsPerRow_, 0);
    bool any;
    if constexpr (Kernel::kScreensReached) {
      if (dense) std::fill(reach_.data() + at, reach_.data() + at + wordsPerRow_, 0);
      any = dense ? kernel.CandidatesAndReach(r, words, reach_.data() + at) : kernel.Candidates(r, words);
    } else {
      any = kernel.Candidates(r, words);
    }
    for (int32_t word = 0; any && word < wordsPerRow_; ++word) {
      for (uint64_t bits = words[word]; bits; bits &= bits - 1) {
        const int32_t c = word * 64 + std::countr_zero(bits);
        list.push_back(Candidate{c, Kernel::kRetestsCandidates ? 0 : kernel.Mean(r, c)});
      }
    }
    rowEnds_[static_cast<size_t>(r)] = static_cast<int32_t>(list.size());
    if constexpr (Kernel::kScreensReached) {
      // Elsewhere where the row and the two above it hold enough
      // candidates, their replacements' reach is screened.
      const int32_t from = r - kScreenRows >= BandTop(band) ? rowEnds_[static_cast<size_t>(r - kScreenRows)] : 0;
      const bool screen = dense || static_cast<int32_t>(list.size()) - from >= kScreenCandidates;
      screened_[static_cast<size_t>(r)] = screen;
      if (screen && !dense) {
        std::fill(reach_.data() + at, reach_.data() + at + wordsPerRow_, 0);
        kernel.Reach(r, reach_.data() + at);
      }
    }
  }
}

std::span<const HotPixelFilter::Candidate> HotPixelFilter::CandidatesOf(int32_t r) const {
  const int32_t band = (r - kMargin) / kMinBandRows;
  const int32_t begin = r == BandTop(band) ? 0 : rowEnds_[static_cast<size_t>(r) - 1];
  return {bandCandidates_[static_cast<size_t>(band)].data() + begin,
          static_cast<size_t>(rowEnds_[static_cast<size_t>(r)] - begin)};
}

namespace {

template <typename Entry>
std::span<const Entry> RowOfLog(const std::vector<Entry>& log, const std::vector<int32_t>& rowEnds, int32_t i) {
  const int32_t begin = i == 0 ? 0 : rowEnds[static_cast<size_t>(i) - 1];
  return {log.data() + begin, static_cast<size_t>(rowEnds[static_cast<size_t>(i)] - begin)};
}

}  // namespace

std::span<const HotPixelFilter::Replaced> HotPixelFilter::DecisionBand::Row(int32_t r) const {
  return RowOfLog(log, rowEnds, r - top);
}

std::span<const HotPixelFilter::Replaced> HotPixelFilter::Seam::Row(int32_t top, int32_t r) const {
  return RowOfLog(log, rowEnds, r - top);
}

// The decisions reach each candidate's rows cold, and after a replacement
// the pixels it makes decide read two rows further down; asking for them a
// few candidates ahead hides most of the misses, however far apart the
// candidates are.
void HotPixelFilter::StartPrefetch(const CDibImage& raw, Walk& walk, int32_t row) const {
  walk.prefetchRow = row - 1;  // its list taken as empty, so the walk takes row's next
  walk.prefetchIndex = 0;
  walk.prefetchList = {};
  for (int32_t i = 0; i < kPrefetchAhead; ++i) PrefetchNext(raw, walk);
}

void HotPixelFilter::PrefetchNext(const CDibImage& raw, Walk& walk) const {
  const int32_t last = walk.foundRows;
  while (walk.prefetchIndex >= walk.prefetchList.size()) {
    if (walk.prefetchRow + 1 >= last) return;
    walk.prefetchList = CandidatesOf(++walk.prefetchRow);
    walk.prefetchIndex = 0;
  }
  const int32_t offset = walk.prefetchList[walk.prefetchIndex++].column * (raw.bitCount / 8);
  for (int32_t y = walk.prefetchRow - kMargin; y <= std::min(walk.prefetchRow + 2 * kMargin, raw.height - 1); ++y)
    ZINTOR_PREFETCH(raw.Row(y) + offset);
}

namespace {

// Sets `count` bits (at most 63) from bit `from` of a row of words; they may
// cross into the next word.
ZINTOR_ALWAYS_INLINE void SetBits(uint64_t* words, int32_t from, int32_t count) {
  const uint64_t bits = (uint64_t{1} << count) - 1;
  const int32_t word = from >> 6, shift = from & 63;
  words[word] |= bits << shift;
  words[word + 1] |= bits >> 1 >> (63 - shift);
}

// The bits of word `word` for columns [kMargin, end).
ZINTOR_ALWAYS_INLINE uint64_t ColumnsIn(int32_t word, int32_t end) {
  const int32_t first = word * 64;
  uint64_t bits = word == 0 ? ~uint64_t{0} << kMargin : ~uint64_t{0};
  if (end - first < 64) bits &= end <= first ? 0 : (uint64_t{1} << (end - first)) - 1;
  return bits;
}

}  // namespace

// Columns a replacement in the two rows above makes row r decide: those
// whose decisions read it, by the kernel's reach, as bits (a frame full of
// fine detail replaces thousands of pixels a row).
template <class Kernel>
void HotPixelFilter::CollectForced(Walk& walk, int32_t r) const {
  if (walk.forced.size() != static_cast<size_t>(wordsPerRow_) + 1)
    walk.forced.assign(static_cast<size_t>(wordsPerRow_) + 1, 0);
  uint64_t* forced = walk.forced.data();
  const auto mark = [&](const std::vector<Replaced>& row, ForcedReach reach) {
    for (const Replaced& x : row) SetBits(forced, x.column + reach.first, reach.last - reach.first + 1);
  };
  mark(walk.replaced[(r - 1) % 3], Kernel::kAbove);
  mark(walk.replaced[(r - 2) % 3], Kernel::kTwoAbove);
}

bool HotPixelFilter::Quiet(const Walk& walk, int32_t r) const {
  return CandidatesOf(r).empty() && walk.replaced[(r - 1) % 3].empty() && walk.replaced[(r - 2) % 3].empty();
}

// Row r in memory order, its replacements left in the walk's list for it.
// The walk visits, word by word of the row, the candidates and the columns
// a replacement made decide: those below or left of one in the rows above
// (forced), and the two after one in this row. Past a word whose next
// holds nothing, it goes on to the word of the next candidate or
// replacement above; it clears the forced bits of the words it visits.
template <class Kernel>
void HotPixelFilter::DecideRow(const Kernel& kernel, const CDibImage& raw, Walk& walk, int32_t r) {
  std::vector<Replaced>& replacedHere = walk.replaced[r % 3];
  replacedHere.clear();
  if (Quiet(walk, r)) return;
  CollectForced<Kernel>(walk, r);
  const std::span<const Candidate> candidates = CandidatesOf(r);
  for (size_t i = 0; i < candidates.size(); ++i) PrefetchNext(raw, walk);
  const std::vector<Replaced>& above = walk.replaced[(r - 1) % 3];
  const std::vector<Replaced>& twoAbove = walk.replaced[(r - 2) % 3];
  constexpr ForcedReach a = Kernel::kAbove, b = Kernel::kTwoAbove;
  size_t nextCandidate = 0, nextAbove = 0, nextTwoAbove = 0;
  // The first word from `word` on with a candidate or a column forced from above.
  const auto nextWord = [&](int32_t word) {
    const int32_t from = word * 64;
    while (nextCandidate < candidates.size() && candidates[nextCandidate].column < from) ++nextCandidate;
    while (nextAbove < above.size() && above[nextAbove].column + a.last < from) ++nextAbove;
    while (nextTwoAbove < twoAbove.size() && twoAbove[nextTwoAbove].column + b.last < from) ++nextTwoAbove;
    int32_t next = nextCandidate < candidates.size() ? candidates[nextCandidate].column : kNone;
    if (nextAbove < above.size()) next = std::min(next, std::max(from, above[nextAbove].column + a.first));
    if (nextTwoAbove < twoAbove.size())
      next = std::min(next, std::max(from, twoAbove[nextTwoAbove].column + b.first));
    return next == kNone ? wordsPerRow_ : next >> 6;
  };
  uint64_t* forced = walk.forced.data();
  const uint64_t* marks = marks_.data() + static_cast<size_t>(r) * wordsPerRow_;
  // The columns a replacement reached that may still be replaced.
  const uint64_t* reach = Kernel::kScreensReached && screened_[static_cast<size_t>(r)]
                              ? reach_.data() + static_cast<size_t>(r) * wordsPerRow_
                              : nullptr;
  const auto screened = [&](int32_t word, uint64_t bits) { return reach ? bits & reach[word] : bits; };
  const int32_t end = raw.width - kMargin;
  [[maybe_unused]] size_t candidateIndex = 0;
  // The word after `word` when it holds anything (in a dense row, mostly).
  const auto following = [&](int32_t word) {
    return forced[word + 1] || (word + 1 < wordsPerRow_ && marks[word + 1]) ? word + 1 : nextWord(word + 1);
  };
  for (int32_t word = nextWord(0); word < wordsPerRow_; word = following(word)) {
    const uint64_t inRow = ColumnsIn(word, end);
    const uint64_t marked = marks[word];
    for (uint64_t todo = (marked | screened(word, forced[word])) & inRow; todo; todo &= todo - 1) {
      const int32_t bit = std::countr_zero(todo);
      const int32_t c = word * 64 + bit;
      int32_t value;
      if constexpr (Kernel::kRetestsCandidates) {
        value = kernel.Replacement(r, c);
      } else {
        // A candidate no replacement reached decides as on the unfiltered
        // frame: replaced by the mean the candidate pass took.
        const bool isCandidate = marked >> bit & 1;
        value = isCandidate && !(forced[word] >> bit & 1) ? candidates[candidateIndex].mean
                                                          : kernel.Replacement(r, c);
        candidateIndex += isCandidate;
      }
      if (value >= 0) {
        replacedHere.push_back(Replaced{c, value, kernel.At(r, c)});
        kernel.Store(r, c, value);
        // Columns c + 1 and c + 2 read it.
        const uint64_t after = uint64_t{6} << bit;
        forced[word] |= after;
        forced[word + 1] |= uint64_t{3} >> (63 - bit);
        todo |= screened(word, after) & inRow;
      }
    }
    forced[word] = 0;
  }
  forced[wordsPerRow_] = 0;
}

// The band's rows in memory order, but for a seam. awaitFound(walk, r)
// returns, once the candidates of rows up to r are found, the first row
// whose candidates may not be.
template <class Kernel, class AwaitFound>
void HotPixelFilter::DecideBand(const Kernel& kernel, const CDibImage& raw, DecisionBand& band, Walk& walk,
                                AwaitFound&& awaitFound) {
  const int32_t h = raw.height;
  const int32_t first = band.top == kMargin ? kMargin : band.top + kMargin;
  for (auto& list : walk.replaced) list.clear();
  band.log.clear();
  band.rowEnds.assign(static_cast<size_t>(band.bottom - band.top), 0);
  // Rows r - 2 .. r + 2 read row r: it changes only when their candidates are found.
  walk.foundRows = band.top;
  const auto find = [&](int32_t r) {
    const int32_t last = std::min(r + kMargin, h - kMargin - 1);
    if (last >= walk.foundRows) walk.foundRows = awaitFound(walk, last);
  };
  find(first);
  StartPrefetch(raw, walk, first);
  for (int32_t r = first; r < band.bottom; ++r) {
    find(r);
    DecideRow(kernel, raw, walk, r);
    const std::vector<Replaced>& row = walk.replaced[r % 3];
    band.log.insert(band.log.end(), row.begin(), row.end());
    band.rowEnds[static_cast<size_t>(r - band.top)] = static_cast<int32_t>(band.log.size());
  }
  band.count = static_cast<int32_t>(band.log.size());
}

// The replacements of the two rows above band `index` as the band above
// left them, for a walk that starts at the band's top.
void HotPixelFilter::TakeRowsAbove(int32_t index, Walk& walk) const {
  const DecisionBand& band = decisionBands_[static_cast<size_t>(index)];
  const DecisionBand& above = decisionBands_[static_cast<size_t>(index) - 1];
  for (int32_t r = band.top - kMargin; r < band.top; ++r) {
    const std::span<const Replaced> row = above.Row(r);
    walk.replaced[r % 3].assign(row.begin(), row.end());
  }
}

template <class Kernel>
HotPixelFilter::SeamEnd HotPixelFilter::Redecide(const Kernel& kernel, const CDibImage& raw, const DecisionBand& band,
                                                 Walk& walk, int32_t limit, Seam* seam) {
  walk.foundRows = band.bottom;
  StartPrefetch(raw, walk, band.top);
  const auto same = [](const std::vector<Replaced>& now, std::span<const Replaced> own) {
    return std::equal(now.begin(), now.end(), own.begin(), own.end(), [](const Replaced& a, const Replaced& b) {
      return a.column == b.column && a.value == b.value;
    });
  };
  int32_t restored = band.top;  // rows below this have their own samples back
  int32_t matching = 0, r = band.top, count = 0;
  for (; r < limit && matching < 2; ++r) {
    for (; restored < std::min(r + kMargin + 1, band.bottom); ++restored)
      for (const Replaced& x : band.Row(restored)) kernel.Store(restored, x.column, x.original);
    const std::span<const Replaced> own = band.Row(r);
    DecideRow(kernel, raw, walk, r);
    const std::vector<Replaced>& now = walk.replaced[r % 3];
    count += static_cast<int32_t>(now.size()) - static_cast<int32_t>(own.size());
    if (seam) {
      seam->log.insert(seam->log.end(), now.begin(), now.end());
      seam->rowEnds.push_back(static_cast<int32_t>(seam->log.size()));
    }
    matching = same(now, own) ? matching + 1 : 0;
  }
  for (int32_t row = r; row < restored; ++row)
    for (const Replaced& x : band.Row(row)) kernel.Store(row, x.column, x.value);
  return {r, matching >= 2, count};
}

// Band `index` after every band above it is final: its seam decides on the
// final rows above, and each row after it decides again, from its own
// samples, until two rows in a row end as the band's own decisions left
// them; from there on every row reads what it read then. A row decides with
// the two below it unfiltered, as in memory order, so their own
// replacements are taken back first and put back where the walk stops.
template <class Kernel>
int32_t HotPixelFilter::Stitch(const Kernel& kernel, const CDibImage& raw, int32_t index) {
  const DecisionBand& band = decisionBands_[static_cast<size_t>(index)];
  Walk& walk = stitchWalk_;
  if (!stitchReachedEnd_) TakeRowsAbove(index, walk);
  const SeamEnd end = Redecide(kernel, raw, band, walk, band.bottom, nullptr);
  stitchCount_ += end.count;
  stitchReachedEnd_ = !end.converged;
  // The two rows that matched, and all after them, are as the band left them.
  return stitchReachedEnd_ ? band.bottom : end.end - 2;
}

// The seam is right when, in its turn, the seams above it have left the
// rows above as their bands left them; else it is taken back and decided
// again in its turn.
template <class Kernel>
void HotPixelFilter::StitchAhead(const Kernel& kernel, const CDibImage& raw, int32_t index, int32_t limit) {
  const DecisionBand& band = decisionBands_[static_cast<size_t>(index)];
  Walk& walk = walks_[static_cast<size_t>(index)];
  TakeRowsAbove(index, walk);
  Seam& seam = seams_[static_cast<size_t>(index)];
  seam.log.clear();
  seam.rowEnds.clear();
  const SeamEnd end = Redecide(kernel, raw, band, walk, limit, &seam);
  seam.end = end.end;
  seam.converged = end.converged;
  seam.count = end.count;
  seam.ran = true;
}

template <class Kernel>
void HotPixelFilter::TakeBackSeam(const Kernel& kernel, int32_t index) {
  const DecisionBand& band = decisionBands_[static_cast<size_t>(index)];
  Seam& seam = seams_[static_cast<size_t>(index)];
  for (int32_t r = band.top; r < seam.end; ++r)
    for (const Replaced& x : seam.Row(band.top, r)) kernel.Store(r, x.column, x.original);
  for (int32_t r = band.top; r < seam.end; ++r)
    for (const Replaced& x : band.Row(r)) kernel.Store(r, x.column, x.value);
  seam.ran = false;
}

// Each band of decisions has `staggerRows_` more rows than the one above it,
// so that the bands end about one stitch apart and the stitches, in order,
// run while later bands still decide; and as many fewer as it decides in
// the time its start lags the first band's (a band is taken by the thread
// that ends its share of the prologue in that place), so that they end
// together. From the last runs' costs: a seam's stitch takes about as long
// as staggerRows_ rows of a band's decisions.
void HotPixelFilter::PlaceBands(int32_t height, int32_t count) {
  stitchSeconds_ = 0;
  if (PlaceByCost(height, count)) return;
  const int32_t rows = height - 2 * kMargin;
  const int32_t pairs = count * (count - 1) / 2;
  // The first band keeps at least half an even share.
  const int32_t step = pairs == 0 ? 0 : std::min(staggerRows_, (rows - count * (rows / count / 2)) / pairs);
  const int32_t first = (rows - step * pairs) / count;
  const bool lags = lagRows_.size() == static_cast<size_t>(count);
  double meanLag = 0;
  for (int32_t i = 0; lags && i < count; ++i) meanLag += lagRows_[static_cast<size_t>(i)] / count;
  // No band loses more than half an even share to its lag.
  const double most = rows / count / 2;
  double end = kMargin;
  for (int32_t i = 0; i < count; ++i) {
    DecisionBand& band = decisionBands_[static_cast<size_t>(i)];
    band.top = i == 0 ? kMargin : decisionBands_[static_cast<size_t>(i) - 1].bottom;
    end += first + i * step + (lags ? std::clamp(meanLag - lagRows_[static_cast<size_t>(i)], -most, most) : 0);
    const int32_t latest = height - kMargin - (count - 1 - i);
    band.bottom =
        i + 1 == count ? height - kMargin : std::clamp(static_cast<int32_t>(end + 0.5), band.top + 1, latest);
    band.seconds = band.start = 0;
  }
}

// A frame whose detail is not spread evenly (a chart with fine patterns in
// a few places) makes some bands decide many times as often as others. The
// last run's replacements, row by row, tell where: each band gets an even
// share of rows weighed by 1 + replacementRows_ x the row's replacements,
// at least kMinCostRows of them. The counts are those of the frame, not
// times, so a frame of even detail keeps bands of about even rows.
bool HotPixelFilter::PlaceByCost(int32_t height, int32_t count) {
  if (replacementRows_ <= 0 || rowReplaced_.size() != static_cast<size_t>(height) || count < 2 ||
      height - 2 * kMargin < count * kMinCostRows)
    return false;
  const auto weight = [&](int32_t r) { return 1.0 + replacementRows_ * rowReplaced_[static_cast<size_t>(r)]; };
  double total = 0;
  for (int32_t r = kMargin; r < height - kMargin; ++r) total += weight(r);
  int32_t top = kMargin;
  double sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    DecisionBand& band = decisionBands_[static_cast<size_t>(i)];
    band.top = top;
    int32_t bottom = top;
    const double share = total * (i + 1) / count;
    const int32_t latest = height - kMargin - (count - 1 - i) * kMinCostRows;
    while (bottom < latest && (bottom - top < kMinCostRows || sum + weight(bottom) / 2 < share)) sum += weight(bottom++);
    band.bottom = i + 1 == count ? height - kMargin : bottom;
    band.seconds = 0;
    top = band.bottom;
  }
  return true;
}

void HotPixelFilter::MeasureStagger(int32_t count) {
  double decideSeconds = 0;
  int32_t decidedRows = 0;
  for (int32_t i = 0; i < count; ++i) {
    const DecisionBand& band = decisionBands_[static_cast<size_t>(i)];
    decideSeconds += band.seconds;
    decidedRows += band.bottom - band.top;
  }
  if (count < 2 || decideSeconds <= 0) return;
  const double secondsPerRow = decideSeconds / decidedRows;
  const double rowsPerStitch = stitchSeconds_ / (count - 1) / secondsPerRow;
  staggerRows_ = static_cast<int32_t>(std::min(rowsPerStitch + 0.5, 1e6));
  if (lagRows_.size() != static_cast<size_t>(count)) lagRows_.assign(static_cast<size_t>(count), 0);
  const double first = decisionBands_[0].start;
  for (int32_t i = 0; i < count; ++i) {
    const double lag = std::min((decisionBands_[static_cast<size_t>(i)].start - first) / secondsPerRow, 1e6);
    lagRows_[static_cast<size_t>(i)] = kLagSmoothing * lagRows_[static_cast<size_t>(i)] + (1 - kLagSmoothing) * lag;
  }
}

// The bands' replacements row by row, and what a replacement costs in rows
// of decisions: seconds = a x rows + b x replacements fitted over the bands.
// Where the two counts go together (detail spread evenly, or none) the fit
// says nothing and the bands stay even.
void HotPixelFilter::MeasureCosts(int32_t height, int32_t count) {
  rowReplaced_.assign(static_cast<size_t>(height), 0);
  double rr = 0, rn = 0, nn = 0, rt = 0, nt = 0;
  for (int32_t i = 0; i < count; ++i) {
    const DecisionBand& band = decisionBands_[static_cast<size_t>(i)];
    const int32_t first = band.top == kMargin ? kMargin : band.top + kMargin;
    for (int32_t r = first; r < band.bottom; ++r)
      rowReplaced_[static_cast<size_t>(r)] = static_cast<int32_t>(band.Row(r).size());
    const double rows = band.bottom - band.top, replaced = band.count, seconds = band.seconds;
    rr += rows * rows, rn += rows * replaced, nn += replaced * replaced, rt += rows * seconds, nt += replaced * seconds;
  }
  replacementRows_ = 0;
  const double det = rr * nn - rn * rn;
  if (count < 2 || det <= kCostFitSpread * rr * nn) return;
  const double a = (rt * nn - nt * rn) / det, b = (nt * rr - rt * rn) / det;
  if (a > 0 && b > 0) replacementRows_ = std::min(b / a, kMostReplacementRows);
}

namespace {

// The prologue and the follower of a frame the filter does not touch.
void RunAround(BandPool* pool, const CDibImage& raw, const BandBody* follow, RawPrologue* prologue) {
  if (prologue) RunPrologue(*prologue, pool);
  if (follow) ForEachBand(pool, 0, raw.height, kMinBandRows, *follow);
}

}  // namespace

template <class Kernel>
int32_t HotPixelFilter::Run(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow,
                            FollowOrder order, RawPrologue* prologue) {
  const int32_t w = raw.width, h = raw.height;
  if (w <= 2 * kMargin || h <= 2 * kMargin) {
    RunAround(pool, raw, follow, prologue);
    return 0;
  }
  return RunBands(raw, kernel, pool, follow, order, prologue);
}

// One run of the pool takes, in this order from one list, the prologue's
// bands, the bands of decisions (one a thread), the bands that find the
// candidates, and the follower's bands. A band of candidates reads its rows
// once the prologue made them final, and goes to whoever claims it first:
// a band of decisions claims the next one it needs itself unless another
// thread already runs it, so it never waits for one nobody took. Each band
// of decisions, once done, makes final in order whatever bands it can; the
// follower's bands trail them. A follower in any order first runs, on the
// thread of each band of decisions, the bands of its rows that read only
// rows the band decided, and threads waiting for rows to become final take
// the rest of those bands; a band of decisions becomes final once its early
// bands have run. A seam whose decisions reach such a band's rows takes it
// back, and it runs again in its turn.
template <class Kernel>
int32_t HotPixelFilter::RunBands(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow,
                                 FollowOrder order, RawPrologue* prologue) {
  const int32_t h = raw.height, rows = h - 2 * kMargin;
  const int32_t threads = pool ? pool->Concurrency() : 1;
  const int32_t decisionBands = std::clamp(rows / kMinDecisionRows, 1, threads);
  Size(raw, decisionBands, Kernel::kScreensReached);
  const int32_t findBands = BandsOf(rows);
  claimed_.Start(findBands);
  found_.Start(findBands);
  PlaceBands(h, decisionBands);
  stitched_.store(0, std::memory_order_relaxed);
  stitchReachedEnd_ = false;
  stitchCount_ = 0;
  decided_.store(0, std::memory_order_relaxed);

  const auto bandOf = [](int32_t r) { return (r - kMargin) / kMinBandRows; };
  const auto bottomOf = [&](int32_t band) { return std::min(BandTop(band + 1), h - kMargin); };
  const auto isFound = [&](int32_t band) { return found_.IsSet(band); };
  // Finds the band's candidates unless another thread has claimed it.
  const auto claim = [&](int32_t band) {
    if (!claimed_.Claim(band)) return false;
    // Its rows and the two below them.
    if (prologue) AwaitFinalRows(*prologue, std::min(bottomOf(band) + kMargin, h));
    FindCandidates(kernel, band, bottomOf(band));
    found_.Set(band);
    return true;
  };
  const auto awaitFound = [&](const Walk& walk, int32_t last) {
    int32_t r = walk.foundRows;
    for (; r <= last; r = bottomOf(bandOf(r)))
      if (!claim(bandOf(r))) AwaitEarlierBand([&] { return isFound(bandOf(r)); });
    // Rows found beyond, for the prefetch.
    while (r < std::min(last + kFoundLookAhead, h - kMargin) && isFound(bandOf(r))) r = bottomOf(bandOf(r));
    return r;
  };
  const int32_t followers = follow ? BandsOf(h) : 0;
  const bool early = follow && order == FollowOrder::kAnyOrder;
  if (early) {
    followedEarly_.Start(followers);
    earlyClaimed_.Start(followers);
    earlyOpen_.Start(decisionBands);
  }
  // The follower's bands that read only rows of band `index` (down to the
  // row below them), past its seam's usual reach.
  const auto earlyBands = [&](int32_t index) {
    const DecisionBand& band = decisionBands_[static_cast<size_t>(index)];
    const int32_t from = index == 0 ? 0 : band.top + kEarlyFollowGuard;
    const int32_t to = index + 1 == decisionBands ? h : band.bottom - 1;
    const int32_t first = (from + kMinBandRows - 1) / kMinBandRows;
    return std::pair{first, std::max(first, to == h ? followers : to / kMinBandRows)};
  };
  for (int32_t i = 0; i < decisionBands; ++i) {
    const auto [first, end] = earlyBands(i);
    earlyLeft_[static_cast<size_t>(i)].store(1 + (i > 0) + (early ? end - first : 0), std::memory_order_relaxed);
    seamArrivals_[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
    seamState_[static_cast<size_t>(i)].store(kSeamIdle, std::memory_order_relaxed);
    seams_[static_cast<size_t>(i)].ran = false;
  }
  // The rows a seam ahead may decide. It reads and writes up to two rows
  // below the last, which stay clear of the rows the next seam reads and
  // those the band's early bands read.
  const auto seamLimit = [&](int32_t index) {
    int32_t limit = decisionBands_[static_cast<size_t>(index)].bottom - 2 * kMargin;
    if (early) limit = std::min(limit, earlyBands(index).first * kMinBandRows - kFollowRowsAbove - kMargin);
    return limit;
  };
  // Done bands final in order; the follower hears of each. A band is done
  // once its decisions, its seam ahead and its early bands have run.
  // Whoever holds the stitch makes final every done band it reaches; a
  // thread that finds it held leaves its band to the holder, which looks
  // again once it lets go, so that no thread sleeps on a lock while bands
  // wait for their stitch. A seam decided ahead stands unless it stopped
  // short or the seam above went down to the band's end; else it is taken
  // back and decided in its turn, after the seam below it is kept from
  // going ahead or has ended, since this one may go down to its rows.
  const auto isDone = [&](int32_t index) { return earlyLeft_[static_cast<size_t>(index)].load() == 0; };
  const auto holdSeam = [&](int32_t index) {
    int32_t idle = kSeamIdle;
    std::atomic<int32_t>& state = seamState_[static_cast<size_t>(index)];
    if (state.compare_exchange_strong(idle, kSeamBarred)) {
      earlyLeft_[static_cast<size_t>(index)].fetch_sub(1);  // the holder looks at it in its turn
      return;
    }
    while (state.load(std::memory_order_acquire) == kSeamRunning) CpuPause();
  };
  const auto finish = [&] {
    while (!stitching_.exchange(true)) {
      int32_t next = stitched_.load(std::memory_order_relaxed);
      for (; next < decisionBands && isDone(next); ++next) {
        if (next > 0) {
          const Seam& seam = seams_[static_cast<size_t>(next)];
          int32_t asLeft;
          if (seam.ran && seam.converged && !stitchReachedEnd_) {
            stitchCount_ += seam.count;
            asLeft = seam.end - 2;
          } else {
            if (seam.ran) TakeBackSeam(kernel, next);
            if (next + 1 < decisionBands) holdSeam(next + 1);
            const auto start = std::chrono::steady_clock::now();
            asLeft = Stitch(kernel, raw, next);
            stitchSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          }
          // Early bands that read a row above asLeft run again.
          if (early) {
            const auto [first, end] = earlyBands(next);
            for (int32_t g = first; g < end && g * kMinBandRows - kFollowRowsAbove < asLeft; ++g)
              followedEarly_.Clear(g);
          }
        }
        const bool last = next + 1 == decisionBands;
        decided_.store(last ? h : decisionBands_[static_cast<size_t>(next)].bottom, std::memory_order_release);
      }
      stitched_.store(next, std::memory_order_relaxed);
      stitching_.store(false);
      if (next == decisionBands || !isDone(next)) return;
    }
  };
  // The band's decisions, its seam ahead and its early bands, whichever ends last, make it final.
  const auto release = [&](int32_t index) {
    if (earlyLeft_[static_cast<size_t>(index)].fetch_sub(1) == 1) finish();
  };
  // The second of the two bands beside a seam to be decided decides it ahead.
  const auto seamAhead = [&](int32_t index) {
    if (index < 1 || index >= decisionBands) return;
    if (seamArrivals_[static_cast<size_t>(index)].fetch_add(1, std::memory_order_acq_rel) != 1) return;
    int32_t idle = kSeamIdle;
    std::atomic<int32_t>& state = seamState_[static_cast<size_t>(index)];
    if (!state.compare_exchange_strong(idle, kSeamRunning)) return;
    const int32_t limit = seamLimit(index);
    if (limit > decisionBands_[static_cast<size_t>(index)].top) StitchAhead(kernel, raw, index, limit);
    state.store(kSeamDone, std::memory_order_release);
    release(index);
  };
  const auto runEarly = [&](int32_t index, int32_t g) {
    (*follow)(g * kMinBandRows, std::min((g + 1) * kMinBandRows, h));
    followedEarly_.Set(g);
    release(index);
  };
  // The thread of the decisions takes the early bands from the top, while
  // their rows are in its cache; threads with nothing else to do take them
  // from the bottom, of the first band that has some left, since bands
  // become final in order.
  const auto followEarly = [&](int32_t index) {
    earlyOpen_.Set(index);
    const auto [first, end] = earlyBands(index);
    for (int32_t g = first; g < end; ++g)
      if (earlyClaimed_.Claim(g)) runEarly(index, g);
  };
  const auto stealEarly = [&] {
    for (int32_t index = 0; early && index < decisionBands; ++index) {
      if (!earlyOpen_.IsSet(index)) continue;
      const auto [first, end] = earlyBands(index);
      for (int32_t g = end - 1; g >= first; --g) {
        if (earlyClaimed_.IsSet(g) || !earlyClaimed_.Claim(g)) continue;
        runEarly(index, g);
        return true;
      }
    }
    return false;
  };
  const int32_t prologueBands = prologue ? prologue->Bands() : 0;
  const int32_t items = prologueBands + decisionBands + findBands + followers;
  std::atomic<int32_t> nextItem{0};
  const auto runStart = std::chrono::steady_clock::now();
  ForEachBand(pool, 0, threads, 1, [&](int32_t, int32_t) {
    for (int32_t at; (at = nextItem.fetch_add(1, std::memory_order_relaxed)) < items;) {
      if (at < prologueBands) {
        prologue->RunBand(at);
        continue;
      }
      const int32_t item = at - prologueBands;
      if (item < decisionBands) {
        DecisionBand& band = decisionBands_[static_cast<size_t>(item)];
        const auto start = std::chrono::steady_clock::now();
        band.start = std::chrono::duration<double>(start - runStart).count();
        DecideBand(kernel, raw, band, walks_[static_cast<size_t>(item)], awaitFound);
        band.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seamAhead(item);
        seamAhead(item + 1);
        if (early) followEarly(item);
        release(item);
      } else if (item < decisionBands + findBands) {
        claim(item - decisionBands);
      } else {
        const int32_t g = item - decisionBands - findBands;
        const int32_t top = g * kMinBandRows;
        const int32_t bottom = std::min(top + kMinBandRows, h);
        const int32_t needed = std::min(h, std::max(bottom + 1, kFollowTopRows));
        AwaitEarlierBand([&] { return decided_.load(std::memory_order_acquire) >= needed; }, stealEarly);
        if (!early || !followedEarly_.IsSet(g)) (*follow)(top, bottom);
      }
    }
  });
  MeasureStagger(decisionBands);
  MeasureCosts(h, decisionBands);
  int32_t count = stitchCount_;
  for (int32_t i = 0; i < decisionBands; ++i) count += decisionBands_[static_cast<size_t>(i)].count;
  return count;
}

int32_t HotPixelFilter::Run8(CDibImage& raw, const HotPixelBlock& block, BandPool* pool, const BandBody* follow,
                             FollowOrder order, RawPrologue* prologue) {
  if (raw.bitCount != 8) {
    RunAround(pool, raw, follow, prologue);
    return 0;
  }
  return Run(raw, Kernel8(raw, block), pool, follow, order, prologue);
}

int32_t HotPixelFilter::Run16(CDibImage& raw, int32_t threshold, BandPool* pool, const BandBody* follow,
                              FollowOrder order, RawPrologue* prologue) {
  if (raw.bitCount != 16) {
    RunAround(pool, raw, follow, prologue);
    return 0;
  }
  return Run(raw, Kernel16(raw, threshold), pool, follow, order, prologue);
}
