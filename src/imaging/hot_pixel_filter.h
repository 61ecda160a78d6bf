// HotPixelFilter: replaces isolated outliers of a raw frame, in place, by
// the mean of the four nearest samples of the same colour, two pixels away.
//
// The filter walks the frame in memory order and every pixel sees the
// already filtered pixels before it. A replaced pixel can only change the
// decision for the pixels after it that read it, so a vectorised test of
// every pixel against the unfiltered frame finds all candidates; an exact
// sequential pass then decides the candidates and, after each replacement,
// the pixels that read it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/op_params.h"

inline constexpr int32_t kHotPixelThreshold8 = 30;
inline constexpr int32_t kHotPixelThreshold16 = 480;

class HotPixelFilter {
 public:
  // 8-bit: a sample at least `threshold` above its mean whose colour estimate
  // (the demosaic with the block's phase and gains) differs from gray by more
  // than 30 in two channel pairs. Returns the number of replaced samples.
  //
  // `follow`, when given (a demosaic of the frame), runs on bands of rows
  // [0, height) in the same run of the pool, each band as soon as the raw
  // rows it may read are final: up to the row below the band, and up to
  // row 3 at the top. It runs even when the frame has another depth.
  int32_t Run8(CDibImage& raw, const HotPixelBlock& block, BandPool* pool, const BandBody* follow = nullptr);
  // 16-bit: a sample differing from its mean and from each of its eight
  // neighbours by at least `threshold`.
  int32_t Run16(CDibImage& raw, int32_t threshold, BandPool* pool, const BandBody* follow = nullptr);

 private:
  struct Candidate {
    int32_t column;
    int32_t mean;  // on the unfiltered frame
  };

  template <class Kernel>
  int32_t Run(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow);
  template <class Kernel>
  int32_t RunBands(CDibImage& raw, const Kernel& kernel, BandPool* pool, const BandBody* follow);
  // Rows of `band` up to `end`.
  template <class Kernel>
  void FindCandidates(const Kernel& kernel, int32_t band, int32_t end);
  std::span<const Candidate> CandidatesOf(int32_t r) const;
  template <class Kernel, class AwaitFound, class Decided>
  int32_t DecideAll(const Kernel& kernel, const CDibImage& raw, AwaitFound&& awaitFound, Decided&& decided);
  template <class Kernel>
  int32_t DecideRow(const Kernel& kernel, int32_t r, int32_t width);
  void Size(const CDibImage& raw);
  void StartPrefetch(const CDibImage& raw);
  void PrefetchNext();
  void CollectForced(int32_t r);

  int32_t wordsPerRow_ = 0;
  std::vector<uint64_t> marks_;  // one bit per pixel, rows of wordsPerRow_ words
  // Per band of rows, the candidates in memory order, and per row the end
  // of its own in its band's list: the sequential pass reads them in order
  // from a few lines. A candidate whose inputs no replacement changed takes
  // its mean without reading the frame again.
  std::vector<std::vector<Candidate>> bandCandidates_;
  std::vector<int32_t> rowEnds_;
  std::vector<int32_t> replaced_[3];  // columns replaced in the last rows, by row modulo 3
  std::vector<int32_t> forced_;       // columns a replacement above makes this row decide
  // The candidate whose pixels the sequential pass asks for next, a few
  // candidates ahead of the one it decides.
  const CDibImage* prefetchFrame_ = nullptr;
  int32_t prefetchRow_ = 0;
  size_t prefetchIndex_ = 0;
  int32_t foundRows_ = 0;  // rows below this have their candidates

  // Per band of candidates, the run that claimed it and the run whose
  // candidates it holds; the rows the decisions have finished.
  std::unique_ptr<std::atomic<uint32_t>[]> claimed_, found_;
  int32_t bandStates_ = 0;
  uint32_t generation_ = 0;
  std::atomic<int32_t> decided_{0};
};
