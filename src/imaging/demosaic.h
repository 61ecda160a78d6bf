// Bayer demosaic passes: 8-bit raw into 24/32-bit colour and 16-bit raw into
// 48/64-bit colour. Always run as a pair, interior first, with the same
// rectangle, which is the frame: its first row and column fix the phase.
// Parameters: DemosaicBlock (phase, red, green, blue gains); OpContext.
#pragma once

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/demosaic_row_kernel.h"
#include "imaging/op_params.h"
#include "imaging/pixel_op.h"

extern const PixelOp DemosaicInterior8;
extern const PixelOp DemosaicBorder8;
extern const PixelOp DemosaicInterior16;
extern const PixelOp DemosaicBorder16;

// Where the demosaic makes a band's rows when what follows writes the
// output rows itself from them (the sharpening): rows of work memory that
// stay in the cache, taken for each part of a band of at most MaxRows()
// rows, made with the LeadRows() rows above the part (fewer at the top of
// the frame) and handed to Finish, which gives them back.
class DemosaicStage {
 public:
  // Rows of Stride() bytes, each on a line of its own: row r of a part
  // [first, end) or above it at row r - (first - min(first, LeadRows())).
  // Never null: a stage offered has one for every band that runs at once.
  virtual uint8_t* Take() const = 0;
  virtual int32_t MaxRows() const = 0;
  virtual int32_t LeadRows() const = 0;
  virtual size_t Stride() const = 0;
  // Output rows from the demosaiced rows of part [first, end) in `rows`.
  virtual void Finish(uint8_t* rows, int32_t first, int32_t end) const = 0;

 protected:
  ~DemosaicStage() = default;
};

// Both passes over the whole frame in one run of bands: each band's rows
// get their interior and border pixels, then `afterRows` (when given) runs
// on those output rows while they are still in cache, or with a stage the
// stage finishes them. The same pixels as the pair of operations. False
// when the depths do not fit (then only `afterRows` runs, on every row).
bool DemosaicFrame(CDibImage& color, const CDibImage& raw, const DemosaicBlock& block, BandPool* pool,
                   const BandBody* afterRows, const DemosaicStage* stage = nullptr);

// DemosaicFrame's bands for a caller that hands them out itself, as the
// hot-pixel filter does when the demosaic follows its decisions: each call
// completes output rows [first, end) and runs `afterRows` on them, or,
// with a stage, makes them there for the stage to finish.
class DemosaicBands {
 public:
  DemosaicBands(CDibImage& color, const CDibImage& raw, const DemosaicBlock& block, const BandBody* afterRows,
                const DemosaicStage* stage = nullptr);
  DemosaicBands(const DemosaicBands&) = delete;
  DemosaicBands& operator=(const DemosaicBands&) = delete;

  // False where the images do not fit (sizes or depths): then the bands
  // only run `afterRows`, as DemosaicFrame does.
  bool Fits() const { return rows_ != nullptr; }
  void operator()(int32_t first, int32_t end) const;

 private:
  using Rows = void (*)(const PixelOpArgs&, int32_t, int32_t, const BayerLayout&, DemosaicGains, DemosaicRowFunction);

  DemosaicBlock block_;
  DemosaicBlock* blockPointer_ = &block_;
  OpContext context_{nullptr, nullptr};
  PixelOpArgs args_;
  BayerLayout layout_;
  DemosaicGains gains_;
  DemosaicRowFunction middle_ = nullptr;
  Rows rows_ = nullptr;
  const BandBody* afterRows_;
  const DemosaicStage* stage_;
};
