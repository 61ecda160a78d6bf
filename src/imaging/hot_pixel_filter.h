// HotPixelFilter: replaces isolated outliers of a raw frame, in place, by
// the mean of the four nearest samples of the same colour, two pixels away.
//
// The filter walks the frame in memory order and every pixel sees the
// already filtered pixels before it. A replaced pixel can only change the
// decision for the pixels after it that read it, so a vectorised test of
// every pixel against the unfiltered frame finds all candidates; exact
// passes in memory order then decide the candidates and, after each
// replacement, the pixels that read it (16-bit: in rows with many
// candidates, only those that the test's neighbour part, which no
// replacement changes, lets through). Bands of rows decide at once on
// the pool, each as if the two rows at its top kept their samples; each
// band's top rows then decide on the rows above, and the rows after them
// again until two rows end as the band left them, so the result is the one
// of a single pass. That seam runs as soon as both bands beside it are
// decided, on the rows above as their band left them, and stands when the
// seam above it did not change them; else it is taken back and decided
// again once the bands above are final.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/op_params.h"
#include "imaging/raw_prologue.h"
#include "imaging/run_flags.h"

inline constexpr int32_t kHotPixelThreshold8 = 30;
inline constexpr int32_t kHotPixelThreshold16 = 480;

// Columns m + first .. m + last of a row whose decisions read a sample of
// column m in a row above.
struct ForcedReach {
  int32_t first, last;
};

// Whether the bands of a follower must run in order from the top.
enum class FollowOrder { kInOrder, kAnyOrder };

class HotPixelFilter {
 public:
  // 8-bit: a sample at least `threshold` above its mean whose colour estimate
  // (the demosaic with the block's phase and gains) differs from gray by more
  // than 30 in two channel pairs. Returns the number of replaced samples.
  //
  // `follow`, when given (a demosaic of the frame), runs on bands of rows
  // [0, height) in the same run of the pool, each band as soon as the raw
  // rows it may read are final: up to the row below the band, and up to
  // row 3 at the top. It runs even when the frame has another depth. A
  // follower that takes its bands in any order, and may take a band again,
  // runs on most bands right after the decisions of their rows, while they
  // are in cache, and again on those that a seam's decisions reach later.
  //
  // `prologue`, when given, makes the raw rows final in the same run, ahead
  // of the filter's bands, which read each row once it is final.
  int32_t Run8(CDibImage& raw, const HotPixelBlock& block, BandPool* pool, const BandBody* follow = nullptr,
               FollowOrder order = FollowOrder::kInOrder, RawPrologue* prologue = nullptr);
  // 16-bit: a sample differing from its mean and from each of its eight
  // neighbours by at least `threshold`.
  int32_t Run16(CDibImage& raw, int32_t threshold, BandPool* pool, const BandBody* follow = nullptr,
                FollowOrder order = FollowOrder::kInOrder, RawPrologue* prologue = nullptr);

 private:
  struct Candidate {
    int32_t column;
    int32_t mean;  // on the unfiltered frame, where the kernel does not test candidates again
  };
  struct Replaced {
    int32_t column;
    int32_t value;
    int32_t original;
  };
  // One walk of decisions down a range of rows.
  struct Walk {
    std::vector<Replaced> replaced[3];  // the last rows' replacements, by row modulo 3
    // One bit per column (and a word beyond) that a replacement above or
    // before it in the row makes decide again.
    std::vector<uint64_t> forced;
    // The candidate whose pixels the walk asks for next, a few candidates
    // ahead of the one it decides, among rows below foundRows (found), and
    // that row's candidates.
    int32_t prefetchRow = 0;
    size_t prefetchIndex = 0;
    std::span<const Candidate> prefetchList;
    int32_t foundRows = 0;
  };
  // A band of rows decided on its own: all but its first two rows (the
  // seam), as if the seam kept its samples; the seam and whatever its
  // decisions change come after the band above is final.
  struct DecisionBand {
    int32_t top = 0, bottom = 0;
    std::vector<Replaced> log;     // the band's replacements in memory order
    std::vector<int32_t> rowEnds;  // per row of the band, the end of its own in log
    int32_t count = 0;
    double seconds = 0;  // the decisions took
    double start = 0;    // seconds into the run they began
    std::span<const Replaced> Row(int32_t r) const;
  };
  // A seam decided ahead of its turn, as soon as the bands on both sides of
  // it are decided, on the rows above as their band left them: its own
  // replacements by row, from the band's top, so that it can be taken back.
  struct Seam {
    std::vector<Replaced> log;
    std::vector<int32_t> rowEnds;
    int32_t end = 0;         // the first row it did not decide
    int32_t count = 0;       // replacements it added, less those it undid
    bool ran = false;
    bool converged = false;  // two rows ended as the band left them before its limit
    std::span<const Replaced> Row(int32_t top, int32_t r) const;
  };
  // Where a seam's decisions stopped.
  struct SeamEnd {
    int32_t end;  // the first row not decided
    bool converged;
    int32_t count;
  };

  template <class Kernel>
  int32_t Run(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow, FollowOrder order,
              RawPrologue* prologue);
  template <class Kernel>
  int32_t RunBands(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow, FollowOrder order,
                   RawPrologue* prologue);
  // Rows of `band` up to `end`.
  template <class Kernel>
  void FindCandidates(const Kernel& kernel, int32_t band, int32_t end);
  std::span<const Candidate> CandidatesOf(int32_t r) const;
  template <class Kernel, class AwaitFound>
  void DecideBand(const Kernel& kernel, const CDibImage& raw, DecisionBand& band, Walk& walk,
                  AwaitFound&& awaitFound);
  // Returns the first row from which the band's rows are as it left them.
  template <class Kernel>
  int32_t Stitch(const Kernel& kernel, const CDibImage& raw, int32_t index);
  // The seam of band `index` ahead of its turn, deciding rows up to `limit`.
  template <class Kernel>
  void StitchAhead(const Kernel& kernel, const CDibImage& raw, int32_t index, int32_t limit);
  // Puts back the band's rows as the band left them, after its seam ahead.
  template <class Kernel>
  void TakeBackSeam(const Kernel& kernel, int32_t index);
  // The band's rows from its top, decided again on the rows above as `walk`
  // has their replacements, until two rows end as the band left them or
  // row `limit`; each row's replacements also go to `seam`'s log when given.
  template <class Kernel>
  SeamEnd Redecide(const Kernel& kernel, const CDibImage& raw, const DecisionBand& band, Walk& walk, int32_t limit,
                   Seam* seam);
  void TakeRowsAbove(int32_t index, Walk& walk) const;
  template <class Kernel>
  void DecideRow(const Kernel& kernel, const CDibImage& raw, Walk& walk, int32_t r);
  // Row r has nothing to decide: no candidates, no replacements above.
  bool Quiet(const Walk& walk, int32_t r) const;
  // `screens`: the kernel screens the columns a replacement reaches.
  void Size(const CDibImage& raw, int32_t decisionBands, bool screens);
  void PlaceBands(int32_t height, int32_t count);
  bool PlaceByCost(int32_t height, int32_t count);
  // The stagger for the next run, from this run's decision and stitch times.
  void MeasureStagger(int32_t count);
  // Where the decisions cost, for the next run's bands.
  void MeasureCosts(int32_t height, int32_t count);
  void StartPrefetch(const CDibImage& raw, Walk& walk, int32_t row) const;
  void PrefetchNext(const CDibImage& raw, Walk& walk) const;
  template <class Kernel>
  void CollectForced(Walk& walk, int32_t r) const;

  int32_t wordsPerRow_ = 0;
  std::vector<uint64_t> marks_;  // one bit per pixel, rows of wordsPerRow_ words
  // As marks_, where the kernel screens the columns a replacement reaches:
  // those it may still replace, in the rows screened.
  std::vector<uint64_t> reach_;
  std::vector<uint8_t> screened_;
  // Per band of rows, the candidates in memory order, and per row the end
  // of its own in its band's list: the decisions read them in order from a
  // few lines. A candidate whose inputs no replacement changed takes its
  // mean without reading the frame again.
  std::vector<std::vector<Candidate>> bandCandidates_;
  std::vector<int32_t> rowEnds_;

  std::vector<DecisionBand> decisionBands_;
  std::vector<Walk> walks_;  // one per decision band, its seam's ahead too
  std::vector<Seam> seams_;  // per decision band
  // Per seam: the bands on its sides decided so far, and kSeamIdle,
  // kSeamRunning (ahead), kSeamDone (ahead) or kSeamBarred (left to its
  // turn, as the seam above goes down to it).
  std::unique_ptr<std::atomic<int32_t>[]> seamArrivals_, seamState_;
  Walk stitchWalk_;
  std::atomic<bool> stitching_{false};  // the stitch is held
  std::atomic<int32_t> stitched_{0};    // bands final, in order; changed by the stitch's holder
  bool stitchReachedEnd_ = false;  // the last seam's decisions changed rows to its band's end
  int32_t stitchCount_ = 0;     // replacements the seams added, less those they undid
  double stitchSeconds_ = 0;    // by the stitch's holder
  int32_t staggerRows_ = 0;
  // Per band of decisions, the rows it decides in the time its start lags
  // the first band's, smoothed over runs.
  std::vector<double> lagRows_;
  std::vector<int32_t> rowReplaced_;  // per row, the last run's own decisions' replacements
  double replacementRows_ = 0;        // what one costs, in rows of decisions; 0: bands of even rows

  // Per band of candidates: claimed by a thread, and found. Per band of the
  // follower: taken to run early, and run early and still valid. Per band
  // of decisions: decided, its early bands open to any thread.
  RunFlags claimed_, found_, earlyClaimed_, followedEarly_, earlyOpen_;
  // Per band of decisions, its decisions, seam ahead and early bands not yet run.
  std::unique_ptr<std::atomic<int32_t>[]> earlyLeft_;
  std::atomic<int32_t> decided_{0};
};
