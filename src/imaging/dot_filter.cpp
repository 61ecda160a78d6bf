#include "imaging/dot_filter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "imaging/band_pool.h"
#include "imaging/dot_filter_rows.h"
#include "imaging/pixel_op.h"
#include "imaging/raw_prologue.h"
#include "imaging/simd_path.h"

namespace {

constexpr int32_t kMargin = 4;
// Blocks of a pooled run's band, about: more leave more of the blocks a
// band repairs in the cache of the thread that marked them, fewer cost more
// waits at the borders and balance the threads' shares better.
constexpr int32_t kBlocksPerBand = 3;
// Block ends are searched row by row while more than one column in this
// many still looks for its unmarked sample, then column by column.
constexpr int32_t kDotWalkShare = 32;
// Rows ahead of the marking that its writes to a 16-bit work map are asked
// for; the 8-bit marking measured no faster for it.
constexpr int32_t kMarksAhead = 4;
constexpr uint8_t kMarked = 1;
constexpr uint8_t kCorrected = 2;
constexpr uint8_t kRepaired = 4;
// The border above a band's first block: the band above has handed over the
// blocks that wait for marks below it; the band below has arrived, and its
// marks end the searches down from above it.
constexpr uint8_t kUpperIn = 1;
constexpr uint8_t kLowerIn = 2;
constexpr uint8_t kLowerEnds = 4;
// A chain of more blocks waiting for the same marks below (a column marked
// down much of the frame leaves one) is left to the threads that wait for
// final rows, or to a second run after the bands, instead of the one that
// settles it: near the frame's end, that one repairing more than a couple of
// blocks keeps the run longer than a second run's start takes.
constexpr int32_t kChainBlocks = 2;

bool Covers(const CDibImage& map, const CDibImage& raw) {
  return map.bitCount == raw.bitCount && map.ImageBytes() >= raw.ImageBytes() && !map.Empty();
}

// The row kernels of the active vector path; the scalar path marks with the
// baseline build and scans one column at a time.
template <typename Sample>
DotRowKernels<Sample> RowsOfPath() {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      if (const auto rows = DotRowsAvx512(static_cast<const Sample*>(nullptr)); rows.mark) return rows;
      [[fallthrough]];
    case SimdPath::kAvx2:
      if (const auto rows = DotRowsAvx2(static_cast<const Sample*>(nullptr)); rows.mark) return rows;
      [[fallthrough]];
    case SimdPath::kSse2:
#ifdef ZINTOR_DOT_SCAN_VECTORS
      return PlainDotRows<VectorScan<16, Sample>, Sample>();
#endif
    case SimdPath::kScalar:
      break;
  }
  return PlainDotRows<ScalarScan<Sample>, Sample>();
}

// A defect map read at the frame's byte offsets; a missing one is a single
// cleared row read again for every row.
struct KnownMap {
  const uint8_t* bits;
  ptrdiff_t stride;
};

// What the marking leaves for the repair beside the work map, kept by the
// calling thread and grown on first use: per block and column whether
// every row of the block is marked there, and the block's first and last
// unmarked samples in each column, so that no band reads another's rows
// while they are repaired.
struct BlockSummary {
  // [block][column], 8-bit frames use the first half as bytes
  std::vector<uint16_t> full, firstOpen, lastOpen;
  // The row above the first block as it is marked: a search up a column
  // marked through every block above ends there, and the frame's row may
  // change before the repair that reads it (a prologue's run filters the
  // final rows further).
  std::vector<uint16_t> rowAbove;
  std::vector<uint8_t> anyFull;  // per block: some column is marked from top to bottom
  std::vector<int32_t> marked;   // per block: marked pixels
  std::vector<uint8_t> waiting;  // per block: its band's repair waits for the band before
  std::vector<uint64_t> bits;    // [row][group]: the work map as bits, where the path's marking gives them
  // Per block: kMarked once it is marked and summed up, kCorrected once the
  // rows that the next band's marks read with it are corrected, kRepaired
  // once its rows are final; the bands of a run wait for earlier ones'
  // blocks on them.
  std::unique_ptr<std::atomic<uint8_t>[]> ready;
  // Per block that starts a band: the handshake over the border above it
  // (kUpperIn, kLowerIn, kLowerEnds), whose second party settles the chain
  // of blocks handed over there, [chainFrom, block - 1); bandEnd: the end of
  // the band below the border, where a chain goes on.
  std::unique_ptr<std::atomic<uint8_t>[]> border;
  std::vector<int32_t> chainFrom, bandEnd;
  size_t readyBlocks = 0;
  // Blocks of long chains, repaired by threads waiting for final rows or
  // after the bands; added and taken under deferLock.
  std::vector<int32_t> deferred;
  std::atomic<int32_t> deferredCount{0}, deferredTaken{0};
  std::mutex deferLock;
  // Blocks [0, finalBlocks) are known to be repaired.
  std::atomic<int32_t> finalBlocks{0};

  void Fit(int32_t blocks) {
    const auto n = static_cast<size_t>(blocks);
    if (readyBlocks < n) {
      ready = std::make_unique<std::atomic<uint8_t>[]>(n);
      border = std::make_unique<std::atomic<uint8_t>[]>(n);
      readyBlocks = n;
    }
    if (deferred.size() < n) deferred.resize(n), waiting.resize(n), chainFrom.resize(n), bandEnd.resize(n);
    for (size_t b = 0; b < n; ++b) ready[b].store(0, std::memory_order_relaxed);
    for (size_t b = 0; b < n; ++b) border[b].store(0, std::memory_order_relaxed);
    deferredCount.store(0, std::memory_order_relaxed);
    deferredTaken.store(0, std::memory_order_relaxed);
    finalBlocks.store(0, std::memory_order_relaxed);
  }
};

// The nearest unmarked samples above and below the last repaired pixel of
// each column of a band. A marked pixel whose upper neighbour is marked
// takes the same ones, so a run down a column is searched once. Beside them
// a dense block's nearest unmarked samples below each of its pixels and one
// row's on the left. One set per thread and depth.
template <typename Sample>
struct ColumnCache {
  std::vector<Sample> up, down, left, below, belowBlock;  // below: nearest unmarked under the block, per column
  void Fit(int32_t width) {
    const auto w = static_cast<size_t>(width);
    if (up.size() >= w) return;
    for (std::vector<Sample>* v : {&up, &down, &left, &below}) v->resize(w);
    belowBlock.resize(w * kDotBlockRows);
  }
};

template <typename Sample>
class DotPass {
 public:
  DotPass(CDibImage& raw, CDibImage& work, BlockSummary& summary, const DotRowsBody* correct)
      : raw_(raw.bits),
        marks_(work.bits),
        stride_(raw.stride),
        w_(raw.width),
        h_(raw.height),
        blocks_((raw.height - 2 * kMargin + kDotBlockRows - 1) / kDotBlockRows),
        groups_(DotMarkGroups(raw.width - 2 * kMargin)),
        summary_(summary),
        correct_(correct),
        rows_(RowsOfPath<Sample>()) {}

  int32_t Blocks() const { return blocks_; }

  // Marks the blocks [first, end) and repairs the blocks [first - 1, end -
  // 1), the last band also its own last block: its own as soon as the
  // blocks they read are marked, the next one's included, so that they are
  // repaired from the cache. Those that read the earlier band's blocks wait
  // for them at the end, when that band is most likely done with them, so
  // that no band's marks wait for another's. The blocks whose answers from
  // below lie beyond the band's marks, a run of blocks before `end - 1`,
  // are handed over at the border to the next band; see Settle.
  //
  // With a correction, the band corrects the rows from the second of its
  // first block to the first below its last block (the first band from the
  // frame's top, the last to its bottom), each just before its marks read
  // them; the last two first, as the next band's first marks read them.
  void MarkAndRepair(KnownMap hot, KnownMap dead, int32_t threshold, int32_t first, int32_t end) {
    const int32_t stop = end == blocks_ ? end : end - 1;
    const int32_t hi = end == blocks_ ? h_ : Bottom(end - 1) + 1, edge = end == blocks_ ? hi : hi - 2;
    int32_t corrected = first == 0 ? 0 : Top(first) + 1;
    if (correct_) {
      (*correct_)(edge, hi);
      summary_.ready[static_cast<size_t>(end - 1)].fetch_or(kCorrected, std::memory_order_release);
    }
    int32_t next = first;
    for (int32_t b = first; b < end; ++b) {
      if (correct_) {
        if (b == first && first > 0) Await(first - 1, kCorrected);
        const int32_t upto = std::min(Bottom(b) + 1, edge);
        if (upto > corrected) (*correct_)(corrected, upto), corrected = upto;
      }
      Mark(hot, dead, threshold, b, b + 1 < end ? Bottom(b + 1) : Bottom(b));
      for (; next < std::min(b, stop) && Resolvable(next, b); ++next) {
        const bool now = AboveReady(next);
        Waiting(next) = !now;
        if (now) Repair(next);
      }
    }
    if (correct_ && corrected < edge) (*correct_)(corrected, edge);
    // The blocks left waiting for marks below the band end at end - 1: its
    // chain [from, end - 1).
    int32_t from = end - 1;
    const auto repairOrHand = [&](int32_t b) {
      if (Resolvable(b, end - 1))
        Repair(b);
      else
        from = std::min(from, b);
    };
    for (int32_t b = first; b < stop; ++b)
      if (b >= next || Waiting(b)) repairOrHand(b);
    if (first > 0) repairOrHand(first - 1);
    // A band whose marks end no search (every block has a column marked
    // through) adds its blocks to the chain above it instead of starting one.
    const bool ends = Resolvable(first - 1, end - 1);
    if (first > 0) Arrive(first, end, ends);
    if (end < blocks_ && (ends || first == 0)) HandOver(end, from);
  }

  // One block of a long chain: false when none is waiting.
  bool RepairDeferred() const {
    if (summary_.deferredTaken.load(std::memory_order_acquire) >= summary_.deferredCount.load(std::memory_order_acquire))
      return false;
    int32_t b;
    {
      std::lock_guard<std::mutex> lock(summary_.deferLock);
      const int32_t taken = summary_.deferredTaken.load(std::memory_order_relaxed);
      if (taken >= summary_.deferredCount.load(std::memory_order_relaxed)) return false;
      b = summary_.deferred[static_cast<size_t>(taken)];
      summary_.deferredTaken.store(taken + 1, std::memory_order_release);
    }
    Repair(b);
    return true;
  }

  // Rows [0, n) are final: those above the first block not repaired, all
  // of them once every block is (the last band corrects the rows below the
  // blocks before it marks them).
  int32_t FinalRows() const {
    std::atomic<int32_t>& known = summary_.finalBlocks;
    const int32_t seen = known.load(std::memory_order_acquire);
    int32_t b = seen;
    while (b < blocks_ && (summary_.ready[static_cast<size_t>(b)].load(std::memory_order_acquire) & kRepaired)) ++b;
    for (int32_t now = seen; now < b && !known.compare_exchange_weak(now, b, std::memory_order_acq_rel);) {
    }
    return b == blocks_ ? h_ : Top(b);
  }

 private:
  // The border above block e, which starts a band, is met by two parties:
  // the band below it, once marked, and whoever hands over the chain of
  // blocks above it that wait for marks below it (the band above, or the
  // second party of the border above a band whose marks end no search).
  // The second of them settles the chain: repairs it when the band below
  // ends its searches, else hands it on, with that band's blocks, to the
  // border below that band. Neither waits for the other.
  void Arrive(int32_t e, int32_t bandEnd, bool ends) const {
    summary_.bandEnd[static_cast<size_t>(e)] = bandEnd;
    const uint8_t lower = kLowerIn | (ends ? kLowerEnds : 0);
    const uint8_t seen = summary_.border[static_cast<size_t>(e)].fetch_or(lower, std::memory_order_acq_rel);
    if (seen & kUpperIn) Settle(e, summary_.chainFrom[static_cast<size_t>(e)], bandEnd, ends);
  }

  void HandOver(int32_t e, int32_t from) const {
    summary_.chainFrom[static_cast<size_t>(e)] = from;
    const uint8_t seen = summary_.border[static_cast<size_t>(e)].fetch_or(kUpperIn, std::memory_order_acq_rel);
    if (seen & kLowerIn)
      Settle(e, from, summary_.bandEnd[static_cast<size_t>(e)], (seen & kLowerEnds) != 0);
  }

  // The chain [from, e - 1) once both parties of the border above block e
  // are in.
  void Settle(int32_t e, int32_t from, int32_t bandEnd, bool ends) const {
    if (!ends) {
      HandOver(bandEnd, from);
    } else if (e - 1 - from > kChainBlocks) {
      std::lock_guard<std::mutex> lock(summary_.deferLock);
      const int32_t at = summary_.deferredCount.load(std::memory_order_relaxed);
      std::iota(summary_.deferred.begin() + at, summary_.deferred.begin() + at + (e - 1 - from), from);
      summary_.deferredCount.store(at + (e - 1 - from), std::memory_order_release);
    } else {
      for (int32_t b = from; b < e - 1; ++b) Repair(b);
    }
  }

  // Marks the rows of block b and sums them up; rows up to `ownEnd` are
  // this band's.
  void Mark(KnownMap hot, KnownMap dead, int32_t threshold, int32_t b, int32_t ownEnd) {
    const auto mark = rows_.mark;
    const size_t tail = static_cast<size_t>(stride_) - static_cast<size_t>(w_ - kMargin) * sizeof(Sample);
    Sample* full = Full(b);
    std::fill(full + kMargin, full + w_ - kMargin, Sample{1});
    if (b == 0) {
      const Sample* above = Row(raw_, kMargin - 1);
      std::copy(above, above + w_, reinterpret_cast<Sample*>(summary_.rowAbove.data()));
    }
    int32_t marked = 0;
    for (int32_t r = Top(b); r < Bottom(b); ++r) {
      Sample* marks = Row(marks_, r);
      std::memset(marks, 0, kMargin * sizeof(Sample));
      std::memset(marks + w_ - kMargin, 0, tail);
      const bool askAhead = sizeof(Sample) == 2 && r + kMarksAhead < ownEnd;
      const Sample* ahead = askAhead ? Row(marks_, r + kMarksAhead) + kMargin : nullptr;
      marked += mark(DotMarkRow<Sample>{Row(raw_, r - 1) + kMargin, Row(raw_, r) + kMargin,
                                        Row(raw_, r + 1) + kMargin, Row(hot, r) + kMargin, Row(dead, r) + kMargin,
                                        marks + kMargin, ahead, full + kMargin, RowBits(r), threshold,
                                        w_ - 2 * kMargin});
    }
    summary_.marked[static_cast<size_t>(b)] = marked;
    summary_.anyFull[static_cast<size_t>(b)] =
        std::any_of(full + kMargin, full + w_ - kMargin, [](Sample s) { return s != 0; });
    Ends(b, Top(b), 1, FirstOpen(b));
    Ends(b, Bottom(b) - 1, -1, LastOpen(b));
    summary_.ready[static_cast<size_t>(b)].fetch_or(kMarked, std::memory_order_release);
  }

  // to[c]: block b's unmarked sample nearest to row `from` in the direction
  // `step`, in each column with one. Whole rows are taken while more than
  // one column in kDotWalkShare still looks for its sample, which with few
  // marks is the first row only; the last few columns walk on their own.
  void Ends(int32_t b, int32_t from, int32_t step, Sample* to) const {
    thread_local std::vector<Sample> open;  // 1 while a column's sample is still to be found
    if (open.size() < static_cast<size_t>(w_)) open.resize(static_cast<size_t>(w_));
    const Sample* const full = Full(b);
    const int32_t count = w_ - 2 * kMargin;
    int32_t left = 0;
    for (int32_t c = kMargin; c < w_ - kMargin; ++c) left += open[c] = static_cast<Sample>(full[c] ^ 1);
    int32_t r = from;
    for (; left > count / kDotWalkShare; r += step)
      left =
          rows_.takeOpen(Row(marks_, r) + kMargin, Row(raw_, r) + kMargin, open.data() + kMargin, to + kMargin, count);
    for (int32_t c = kMargin; left > 0 && c < w_ - kMargin; ++c) {
      if (open[c] == 0) continue;
      int32_t y = r;
      while (Marked(y, c)) y += step;
      to[c] = Row(raw_, y)[c];
      --left;
    }
  }

  // Waits for block b, of this band or an earlier one, to be marked or
  // corrected.
  void Await(int32_t b, uint8_t done = kMarked) const {
    const std::atomic<uint8_t>& ready = summary_.ready[static_cast<size_t>(b)];
    if ((ready.load(std::memory_order_acquire) & done) == 0)
      AwaitEarlierBand([&] { return (ready.load(std::memory_order_acquire) & done) != 0; });
  }

  // Whether the blocks above block b that its answers from above come from
  // are marked.
  bool AboveReady(int32_t b) const {
    for (int32_t y = b - 1; y >= 0; --y) {
      if ((summary_.ready[static_cast<size_t>(y)].load(std::memory_order_acquire) & kMarked) == 0) return false;
      if (!AnyFull(y)) return true;
    }
    return true;
  }

  // Whether block b's nearest unmarked samples below are known once the
  // blocks up to `lastMarked` are: a block after it with no column marked
  // through, or the bottom margin, ends every search.
  bool Resolvable(int32_t b, int32_t lastMarked) const {
    for (int32_t y = b + 1; y <= lastMarked; ++y) {
      Await(y);
      if (!AnyFull(y)) return true;
    }
    return lastMarked == blocks_ - 1;
  }

  // to[c]: the nearest unmarked sample at or above the last row of block
  // b - 1 in every column, from the first block above that no column is
  // marked through, down; those blocks are earlier bands'.
  void OpenAbove(int32_t b, Sample* to) const {
    const int32_t stop = w_ - kMargin;
    int32_t y = b - 1;
    for (; y >= 0; --y) {
      Await(y);
      if (!AnyFull(y)) break;
    }
    const Sample* const from = y >= 0 ? LastOpen(y) : reinterpret_cast<const Sample*>(summary_.rowAbove.data());
    std::copy(from + kMargin, from + stop, to + kMargin);
    for (++y; y < b; ++y) {
      const Sample* const full = Full(y);
      const Sample* const open = LastOpen(y);
      for (int32_t c = kMargin; c < stop; ++c) to[c] = full[c] ? to[c] : open[c];
    }
  }

  // to[c]: the nearest unmarked sample at or below the first row of block
  // b + 1 in every column, from the first block below that no column is
  // marked through, up.
  void OpenBelow(int32_t b, Sample* to) const {
    const int32_t stop = w_ - kMargin;
    int32_t y = b + 1;
    while (y < blocks_ && AnyFull(y)) ++y;
    const Sample* const from = y < blocks_ ? FirstOpen(y) : Row(raw_, h_ - kMargin);
    std::copy(from + kMargin, from + stop, to + kMargin);
    for (--y; y > b; --y) {
      const Sample* const full = Full(y);
      const Sample* const open = FirstOpen(y);
      for (int32_t c = kMargin; c < stop; ++c) to[c] = full[c] ? to[c] : open[c];
    }
  }

  // Repairs the marked pixels of block b, once the blocks it reads are
  // marked. Reads only unmarked pixels and writes only marked ones, so
  // bands never see each other's work. Its rows are final then.
  void Repair(int32_t b) const {
    RepairMarked(b);
    summary_.ready[static_cast<size_t>(b)].fetch_or(kRepaired, std::memory_order_release);
  }

  void RepairMarked(int32_t b) const {
    thread_local ColumnCache<Sample> cache;
    cache.Fit(w_);
    Await(b);
    Sample* const up = cache.up.data();
    Sample* const down = cache.down.data();
    Sample* const below = cache.below.data();
    const int32_t top = Top(b);
    // The block starts with every column's answer from above and below it;
    // a few-marks one also with the answer from below of columns marked
    // just above it.
    OpenAbove(b, up);
    OpenBelow(b, below);
    const int32_t pixels = (Bottom(b) - top) * (w_ - 2 * kMargin);
    if (summary_.marked[static_cast<size_t>(b)] > pixels / kDotDenseShare) {
      RepairDense(b, cache);
      return;
    }
    ForEachRun(top - 1, [&](int32_t c, int32_t e) {
      for (; c < e; ++c) down[c] = ValueDown(b, top, c, below);
    });
    RepairSparse(b, up, down, below);
  }

  // Few marks: each one looks down its column only where its upper
  // neighbour did not already. The rows just outside the block are not
  // read: the answers come from up[] or below[].
  void RepairSparse(int32_t b, Sample* up, Sample* down, const Sample* belowBlock) const {
    for (int32_t r = Top(b); r < Bottom(b); ++r) {
      const Sample* const marksAbove = Row(marks_, r - 1);
      const Sample* const marksBelow = Row(marks_, r + 1);
      const Sample* const above = Row(raw_, r - 1);
      const Sample* const below = Row(raw_, r + 1);
      Sample* const out = Row(raw_, r);
      const bool first = r == Top(b), last = r == Bottom(b) - 1;
      ForEachRun(r, [&](int32_t c, int32_t e) {
        // The run's ends are the nearest unmarked pixels left and right of
        // all of it; all four directions find one, as the margin is never
        // marked.
        const uint32_t sides = uint32_t{out[c - 1]} + out[e];
        for (; c < e; ++c) {
          const bool markedAbove = marksAbove[c] != 0, markedBelow = marksBelow[c] != 0;
          const Sample vUp = *(markedAbove || first ? &up[c] : &above[c]);
          const Sample vDown = last                          ? belowBlock[c]
                               : markedBelow && !markedAbove ? ValueDown(b, r + 2, c, belowBlock)
                                                             : *(markedBelow ? &down[c] : &below[c]);
          up[c] = vUp, down[c] = vDown;
          out[c] = static_cast<Sample>((sides + vUp + vDown) >> 2);
        }
      });
    }
  }

  // Many marks: the nearest unmarked sample below every pixel of the block
  // first, carried up row by row as whole-row selections; then each row
  // takes its left and right answers from two scans and all four in one
  // selection, so the repair never searches or walks runs.
  void RepairDense(int32_t b, ColumnCache<Sample>& cache) const {
    const int32_t top = Top(b), bottom = Bottom(b), stop = w_ - kMargin;
    Sample* const up = cache.up.data();
    const auto nearestBelow = [&](int32_t r) { return cache.belowBlock.data() + static_cast<ptrdiff_t>(r - top) * w_; };
    std::copy(cache.below.data() + kMargin, cache.below.data() + stop, nearestBelow(bottom - 1) + kMargin);
    for (int32_t r = bottom - 2; r >= top; --r)
      rows_.carryUp(Row(marks_, r + 1) + kMargin, Row(raw_, r + 1) + kMargin, nearestBelow(r + 1) + kMargin,
                    nearestBelow(r) + kMargin, stop - kMargin);
    // Each row leaves up[] for the next.
    for (int32_t r = top; r < bottom; ++r)
      rows_.repair(
          DotDenseRow<Sample>{Row(marks_, r), Row(raw_, r), up, nearestBelow(r), cache.left.data(), kMargin, stop});
  }

  static Sample* Row(uint8_t* bits, ptrdiff_t stride, int32_t r) {
    return reinterpret_cast<Sample*>(bits + static_cast<ptrdiff_t>(r) * stride);
  }
  Sample* Row(uint8_t* bits, int32_t r) const { return Row(bits, stride_, r); }
  static const Sample* Row(KnownMap map, int32_t r) {
    return reinterpret_cast<const Sample*>(map.bits + static_cast<ptrdiff_t>(r) * map.stride);
  }
  bool Marked(int32_t r, int32_t c) const { return Row(marks_, r)[c] != 0; }

  // Calls body(start, end) for each run of marks in row r of the work map,
  // 64 columns at a time as a bit mask whose edges are the runs' ends.
  template <class Body>
  void ForEachRun(int32_t r, Body&& body) const {
    const int32_t stop = w_ - kMargin;
    const uint64_t* groups = RowBits(r);
    if (rows_.markBits) {
      thread_local std::vector<uint64_t> taken;
      if (taken.size() < static_cast<size_t>(groups_)) taken.resize(static_cast<size_t>(groups_));
      rows_.markBits(Row(marks_, r) + kMargin, stop - kMargin, taken.data());
      groups = taken.data();
    }
    uint64_t carry = 0;  // the last column before the group is marked
    int32_t start = 0;
    bool inRun = false;
    for (int32_t base = kMargin, g = 0; base < stop; base += kDotMarkGroup, ++g) {
      const uint64_t bits = groups[static_cast<size_t>(g)];
      uint64_t edges = bits ^ (bits << 1 | carry);
      carry = bits >> (kDotMarkGroup - 1);
      for (; edges != 0; edges &= edges - 1) {
        const int32_t at = base + __builtin_ctzll(edges);
        if (!inRun)
          start = at;
        else
          body(start, at);
        inRun = !inRun;
      }
    }
    // A run through the last column of a whole group ends at the margin.
    if (inRun) body(start, stop);
  }

  int32_t Top(int32_t b) const { return kMargin + b * kDotBlockRows; }
  int32_t Bottom(int32_t b) const { return std::min(Top(b) + kDotBlockRows, h_ - kMargin); }
  uint64_t* RowBits(int32_t r) const { return summary_.bits.data() + static_cast<ptrdiff_t>(r) * groups_; }
  Sample* Full(int32_t b) const { return PerBlock(summary_.full, b); }
  Sample* FirstOpen(int32_t b) const { return PerBlock(summary_.firstOpen, b); }
  Sample* LastOpen(int32_t b) const { return PerBlock(summary_.lastOpen, b); }
  Sample* PerBlock(std::vector<uint16_t>& cells, int32_t b) const {
    return reinterpret_cast<Sample*>(cells.data()) + static_cast<ptrdiff_t>(b) * w_;
  }
  bool AnyFull(int32_t b) const { return summary_.anyFull[static_cast<size_t>(b)] != 0; }
  uint8_t& Waiting(int32_t b) const { return summary_.waiting[static_cast<size_t>(b)]; }

  // The nearest unmarked sample at or below row y of block b, y up to its
  // bottom, in column c: looked for in the block's own rows only, then in
  // the answers below it.
  Sample ValueDown(int32_t b, int32_t y, int32_t c, const Sample* belowBlock) const {
    while (y < Bottom(b) && Marked(y, c)) ++y;
    return y < Bottom(b) ? Row(raw_, y)[c] : belowBlock[c];
  }

  uint8_t* const raw_;
  uint8_t* const marks_;
  const ptrdiff_t stride_;
  const int32_t w_, h_, blocks_, groups_;
  BlockSummary& summary_;
  const DotRowsBody* const correct_;
  const DotRowKernels<Sample> rows_;
};

// The filter's bands as a prologue of a run of the pool.
template <typename Sample>
class DotPrologue final : public RawPrologue {
 public:
  DotPrologue(DotPass<Sample>& pass, KnownMap hot, KnownMap dead, int32_t threshold, int32_t bands)
      : pass_(pass), hot_(hot), dead_(dead), threshold_(threshold), bands_(bands) {}
  int32_t Bands() const override { return bands_; }
  void RunBand(int32_t band) override {
    pass_.MarkAndRepair(hot_, dead_, threshold_, Start(band), Start(band + 1));
  }
  int32_t FinalRows() const override { return pass_.FinalRows(); }
  bool Help() override { return pass_.RepairDeferred(); }

 private:
  int32_t Start(int32_t band) const { return static_cast<int32_t>(int64_t{pass_.Blocks()} * band / bands_); }

  DotPass<Sample>& pass_;
  const KnownMap hot_, dead_;
  const int32_t threshold_, bands_;
};

template <typename Sample>
void Run(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
         BandPool* pool, const DotRowsBody* correct, const PrologueUser* user) {
  thread_local BlockSummary summary;
  DotPass<Sample> pass(raw, work, summary, correct);
  const int32_t blocks = pass.Blocks();
  const size_t cells = static_cast<size_t>(blocks) * static_cast<size_t>(raw.width);
  if (summary.full.size() < cells)
    for (std::vector<uint16_t>* v : {&summary.full, &summary.firstOpen, &summary.lastOpen}) v->resize(cells);
  if (summary.rowAbove.size() < static_cast<size_t>(raw.width)) summary.rowAbove.resize(static_cast<size_t>(raw.width));
  if (summary.anyFull.size() < static_cast<size_t>(blocks))
    summary.anyFull.resize(static_cast<size_t>(blocks)), summary.marked.resize(static_cast<size_t>(blocks));
  // Mark bits for every row; the margin row above the first block has none.
  const auto groups = static_cast<size_t>(DotMarkGroups(raw.width - 2 * kMargin));
  if (summary.bits.size() < groups * static_cast<size_t>(raw.height)) summary.bits.resize(groups * raw.height);
  std::fill_n(summary.bits.begin() + static_cast<ptrdiff_t>(groups) * (kMargin - 1), groups, 0);
  // The work map is cleared whole: the margin rows here, the others by the
  // blocks that mark them. A missing map reads as the cleared top row.
  const size_t marginBytes = static_cast<size_t>(kMargin) * raw.stride;
  std::memset(work.bits, 0, marginBytes);
  std::memset(work.bits + raw.ImageBytes() - marginBytes, 0, marginBytes);
  const auto usable = [&](const CDibImage& map) { return Covers(map, raw) && &map != &work; };
  const KnownMap cleared{work.bits, 0};
  const KnownMap hot = usable(hotMap) ? KnownMap{hotMap.bits, raw.stride} : cleared;
  const KnownMap dead = usable(deadMap) ? KnownMap{deadMap.bits, raw.stride} : cleared;
  summary.Fit(blocks);
  // Bands of about equal size, as many for each thread, whatever the count
  // of blocks: a thread never has a band more than another.
  const int32_t threads = pool ? pool->Concurrency() : 1;
  const int32_t perThread = std::max((blocks + kBlocksPerBand * threads / 2) / (kBlocksPerBand * threads), 1);
  const int32_t bands = pool ? std::min(perThread * threads, blocks) : 1;
  DotPrologue<Sample> prologue(pass, hot, dead, threshold, bands);
  if (user)
    (*user)(prologue);
  else
    RunPrologue(prologue, pool);
}

bool Filters(const CDibImage& raw, const CDibImage& work) {
  return !raw.Empty() && Covers(work, raw) && raw.width > 2 * kMargin && raw.height > 2 * kMargin &&
         (raw.bitCount == 8 || raw.bitCount == 16);
}

void Filter(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
            BandPool* pool, const DotRowsBody* correct, const PrologueUser* user) {
  if (raw.bitCount == 8)
    Run<uint8_t>(raw, hotMap, deadMap, work, threshold, pool, correct, user);
  else
    Run<uint16_t>(raw, hotMap, deadMap, work, threshold, pool, correct, user);
}

}  // namespace

void DotFilter(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
               BandPool* pool, const DotRowsBody* correct) {
  if (Filters(raw, work))
    Filter(raw, hotMap, deadMap, work, threshold, pool, correct, nullptr);
  else if (correct)
    ForEachBand(pool, 0, raw.height, kMinBandRows, *correct);
}

bool DotFilterPrologue(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work,
                       int32_t threshold, BandPool* pool, const DotRowsBody* correct, const PrologueUser& user) {
  if (!Filters(raw, work)) return false;
  Filter(raw, hotMap, deadMap, work, threshold, pool, correct, &user);
  return true;
}
