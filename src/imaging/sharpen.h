// Unsharp mask: each sample plus strength / 10 of its difference from the
// mean of its 4 x 4 block (rows r-2 .. r+1, columns c-2 .. c+1). Reads the
// copy taken before it (source) and writes the output (destination); the
// two outermost rows and columns are not written. Parameters: ValueBlock
// (strength in tenths, significant bits of 16-bit samples); OpContext.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/dib_image.h"
#include "imaging/op_params.h"
#include "imaging/run_flags.h"

class BandPool;

extern const PixelOp Sharpen8;
extern const PixelOp Sharpen16;
extern const PixelOp Sharpen24;
extern const PixelOp Sharpen48;

// The op over the whole output followed by the brightness filter (value
// `brightness`, 0 for none) on each B, G, R (or gray) sample of it, edges
// included, in one pass: the brightness that comes after sharpening, with
// the same top as the block's. False when the images do not fit.
bool SharpenThenBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                         BandPool* pool);

// What BandSharpener reuses from frame to frame: which rows of the edges
// are stored in this run and where, a set of work rows for each band that
// runs at once, which a band takes while it runs, sets of edge rows, which
// a band's foot takes until the band below has read it, and stages.
class BandSharpenWork {
 public:
  // Before a run over `height` rows of `rowBytes` with at most `bands` bands
  // at once, with stages when `staged`; allocates only when the sizes grow.
  void Prepare(int32_t height, int32_t bands, size_t rowBytes, bool staged = false);

  // Rows of a band's part that BandSharpener::Staged takes at once, and the
  // rows above it that its stage holds too (fewer at the top of the frame).
  static constexpr int32_t kStageRows = 32;
  static constexpr int32_t kLeadRows = 3;
  static int32_t LeadOf(int32_t first) { return first < kLeadRows ? first : kLeadRows; }

 private:
  friend class BandSharpener;
  // Sets of one kind; a set is free again once each of its holders gave it back.
  struct Sets {
    std::vector<uint8_t> bytes;
    uint8_t* first = nullptr;  // on a line of its own
    std::unique_ptr<std::atomic<int32_t>[]> holders;
    int32_t count = 0;
    size_t setBytes = 0;
    void Fit(int32_t sets, size_t bytesPerSet);
    // A free set held by `by` holders, waiting for one if `wait`, else null
    // when none is free.
    uint8_t* Take(int32_t by, bool wait);
    int32_t IndexOf(const uint8_t* set) const;
    void Give(int32_t index);
    void Give(const uint8_t* set) { Give(IndexOf(set)); }
  };

  RunFlags stored_;
  std::vector<uint8_t> wide_;    // per row of the edges: a filtered sample above the 16-bit lanes' top
  std::vector<uint8_t*> edges_;  // per row of the edges: where it is stored
  std::vector<int32_t> footSet_;  // per row a band ends at: the edge set of its foot, or -1
  Sets rings_, feet_;
  // kLeadRows + kStageRows rows and one to make output rows in, stageStride_ apart
  Sets stages_;
  size_t stageStride_ = 0;
};

// Sharpening with the brightness after it, for a pass that finishes the
// output's rows band by band: the same pixels as SharpenThenBrighten from a
// copy of the whole output. At most `bands` bands run at once. A band
// sharpens its rows but the last, which needs the band below, and the last
// of the band above.
//
// In place (operator()), each call gets a band whose rows are final in the
// output, the bands handed out in order from the top. The band keeps its
// own unsharpened rows in a few rows of its thread's buffer; its last rows,
// which the band below reads, go first to a set of edge rows of the work,
// or where none is free to `edges` (an image of the output's size and
// depth) at their own rows. It sharpens the last row of the band above
// once that band stored it, so it never waits for a band handed out after
// it.
//
// Staged (when built with `staged`), the caller makes the band's rows in a
// stage, up to kStageRows at a time with the kLeadRows above them, and
// Staged writes the output rows from there, past the cache, without
// reading the output: for a pass whose last step this is. A stage holds
// all that its part reads, so parts wait for no other and run in any order.
class BandSharpener {
 public:
  BandSharpener(CDibImage& output, CDibImage& edges, BandSharpenWork& work, int32_t bands, const ValueBlock& block,
                int32_t brightness, const uint8_t* brightness8, bool staged = false);
  void operator()(int32_t first, int32_t end) const;

  // A free stage, null unless staged: rows of StageStride() bytes, each on
  // a line of its own, unsharpened row r of a part [first, end) and of the
  // rows above it at row r - (first - LeadOf(first)).
  uint8_t* TakeStage() const;
  size_t StageStride() const;
  bool TakesStages() const { return staged_ != nullptr; }
  // The output rows a part [first, end) sharpens, from the rows `stage`
  // holds, and the stage given back: the part's rows but the last, and the
  // last above it (all to the frame's end for the last part). False, with
  // no row written, when the part is empty or longer than kStageRows.
  bool Staged(uint8_t* stage, int32_t first, int32_t end) const;

  // Rows at the foot of a band the band below reads.
  static constexpr int32_t kEdgeRows = 3;

 private:
  using Rows = void (*)(const BandSharpener&, int32_t first, int32_t end);
  using StagedRows = void (*)(const BandSharpener&, const uint8_t* stage, int32_t first, int32_t end);
  template <typename Sample>
  struct RowFilter;
  template <typename Sample, int kChannels, int kStep>
  static void SharpenBand(const BandSharpener& s, int32_t first, int32_t end);
  template <typename Sample, int kChannels, int kStep>
  static void SharpenStaged(const BandSharpener& s, const uint8_t* stage, int32_t first, int32_t end);

  CDibImage& output_;
  CDibImage& edges_;
  BandSharpenWork& work_;
  ValueBlock block_;
  int32_t brightness_;
  const uint8_t* brightness8_;
  int32_t byteScale_ = -1, byteShift_ = 0;  // the brightness's multiplier for 8-bit samples (-1 if none) and shift
  Rows rows_ = nullptr;  // null where the images do not fit
  StagedRows staged_ = nullptr;  // null too unless staged
};
