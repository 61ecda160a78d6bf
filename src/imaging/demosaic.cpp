#include "imaging/demosaic.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "imaging/simd_path.h"
#include "imaging/force_inline.h"
#include "imaging/pixel_op.h"

namespace {

using Gains = DemosaicGains;

// Green has no multiplier, since DemosaicPoint just averages it. A gain of 100 percent gives 128,
// and 128 x 16 (the weight sum) is 2048, which the shift by 11 turns back into 1.
Gains GainsOf(const DemosaicBlock& block) {
  return Gains{GainMultiplier(block.red), GainMultiplier(block.blue)};
}

template <typename Sample>
constexpr uint32_t kMaxSample = std::numeric_limits<Sample>::max();

constexpr int32_t kBorder = kDemosaicBorder;

// Rows of a band of the demosaic with the colour filters after it, at
// least: a full-width 48-bit band of them, with what its sharpening reads,
// still fits a core's 1 MB second-level cache, and each band costs the
// sharpening three rows above it made again, so on a pool of ten threads
// these bands measured faster than bands of kMinBandRows.
constexpr int32_t kColourBandRows = 24;

// For 8-bit samples the source has 1 byte per pixel and the output 3 or 4; for 16-bit samples 2,
// and 6 or 8.
template <typename Sample>
bool DepthsFit(const PixelOpArgs& a) {
  if (a.srcBytesPerPixel != sizeof(Sample)) return false;
  return a.dstBytesPerPixel == 3 * sizeof(Sample) || a.dstBytesPerPixel == 4 * sizeof(Sample);
}

using RowFunction = DemosaicRowFunction;

// The row kernel of the active vector path.
template <typename Sample>
RowFunction RowFunctionFor(const BayerLayout& layout, int32_t outBytes) {
  const int32_t parity = layout.redColParity;
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      if (const RowFunction row = DemosaicRowAvx512(sizeof(Sample), parity, outBytes)) return row;
      [[fallthrough]];
    case SimdPath::kAvx2:
      if (const RowFunction row = DemosaicRowAvx2(sizeof(Sample), parity, outBytes)) return row;
      [[fallthrough]];
    case SimdPath::kSse2:
#ifdef ZINTOR_DEMOSAIC_SSE2
      return DemosaicRowFor<std::conditional_t<sizeof(Sample) == 1, demosaic_simd::Lanes8, demosaic_simd::Lanes16>>(
          parity, outBytes);
#endif
    case SimdPath::kScalar:
      break;
  }
  return DemosaicRowFor<ScalarLanes<Sample>>(parity, outBytes);
}

// Returns 0 when the parameters are missing or the depths do not fit. A frame with no interior is
// a success with nothing to do, because the border pass covers it all.
template <typename Sample>
int32_t Interior(const PixelOpArgs& a) {
  const DemosaicBlock* block = a.Params<DemosaicBlock>();
  if (!block || !DepthsFit<Sample>(a)) return 0;
  const int32_t w = a.Width(), h = a.Height();
  if (w <= 2 * kBorder || h <= 2 * kBorder) return 1;
  const BayerLayout layout = BayerLayout::Of(block->phase);
  const Gains gains = GainsOf(*block);
  const RowFunction row = RowFunctionFor<Sample>(layout, a.dstBytesPerPixel);
  // The lambda may capture locals by reference because ForEachBand returns after the last band is
  // done.
  ForEachBand(a.Pool(), kBorder, h - kBorder, kMinBandRows, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) row(a, r, layout, gains);
  });
  return 1;
}

// The two columns at each end of rows [first, end); positions outside the
// frame are read four rows or columns further inside, which hold the same
// colour.
template <typename Sample>
void BorderColumns(const PixelOpArgs& a, int32_t first, int32_t end, const BayerLayout& layout, Gains gains) {
  const int32_t w = a.Width(), h = a.Height();
  int32_t columns[2 * kBorder];
  int32_t count = 0;
  for (int32_t c = 0; c < w; ++c) {
    if (c < kBorder || c >= w - kBorder) columns[count++] = c;
    if (c == kBorder - 1 && w - kBorder > kBorder) c = w - kBorder - 1;
  }
  // Rows go by one per step, each touching new lines at both ends.
  constexpr int32_t kPrefetchRows = 6;
  const int32_t lastColumn = (w - 1) * a.dstBytesPerPixel;
  DemosaicWindow<Sample> window;
  for (int32_t r = first; r < end; ++r) {
    if (r + kPrefetchRows < end) {
      const uint8_t* ahead = a.SrcRow(r + kPrefetchRows);
      ZINTOR_PREFETCH(ahead);
      ZINTOR_PREFETCH(ahead + (w - 1) * a.srcBytesPerPixel);
      ZINTOR_PREFETCH(a.DstRow(r + kPrefetchRows));
      ZINTOR_PREFETCH(a.DstRow(r + kPrefetchRows) + lastColumn);
    }
    for (int i = 0; i < 4; ++i)
      window.rows[i] = reinterpret_cast<const Sample*>(a.SrcRow(BorderPosition(r - 2 + i, h)));
    uint8_t* out = a.DstRow(r);
    for (int32_t n = 0; n < count; ++n) {
      const int32_t c = columns[n];
      for (int j = 0; j < 4; ++j) window.cols[j] = BorderPosition(c - 2 + j, w);
      StorePixel(out + c * a.dstBytesPerPixel,
                 DemosaicPoint(window, NearIndex(r, layout.redRowParity), NearIndex(c, layout.redColParity), gains.red,
                               gains.blue, kMaxSample<Sample>));
    }
  }
}

// Rows [first, end) of the border pass: their end columns and, in the two
// rows at the top and bottom, the columns between them.
template <typename Sample>
void BorderRows(const PixelOpArgs& a, int32_t first, int32_t end, const BayerLayout& layout, Gains gains,
                RowFunction middle) {
  const int32_t h = a.Height();
  BorderColumns<Sample>(a, first, end, layout, gains);
  for (int32_t r = first; r < end; ++r)
    if (r < kBorder || r >= h - kBorder) middle(a, r, layout, gains);
}

// Writes exactly the pixels Interior leaves out. Most rows of a large frame cost four pixels here,
// and the bands are twice as long as Interior's.
template <typename Sample>
int32_t Border(const PixelOpArgs& a) {
  const DemosaicBlock* block = a.Params<DemosaicBlock>();
  if (!block || !DepthsFit<Sample>(a)) return 0;
  const BayerLayout layout = BayerLayout::Of(block->phase);
  const Gains gains = GainsOf(*block);
  const RowFunction middle = RowFunctionFor<Sample>(layout, a.dstBytesPerPixel);
  ForEachBand(a.Pool(), 0, a.Height(), kMinBandRows * 2,
              [&](int32_t first, int32_t end) { BorderRows<Sample>(a, first, end, layout, gains, middle); });
  return 1;
}

// Rows [first, end) complete: interior or border middle, then the end columns.
template <typename Sample>
void FrameRows(const PixelOpArgs& a, int32_t first, int32_t end, const BayerLayout& layout, Gains gains,
               RowFunction middle) {
  for (int32_t r = first; r < end; ++r) middle(a, r, layout, gains);
  BorderColumns<Sample>(a, first, end, layout, gains);
}

// The arguments keep the addresses of `block` and `context`, so both must outlive them. The
// rectangle starts at 0, 0, which ties the phase to the frame's first row and column.
PixelOpArgs FrameArgs(CDibImage& color, const CDibImage& raw, DemosaicBlock** block, OpContext* context) {
  return PixelOpArgs{color.bits, raw.bits, DibRect{0, 0, raw.width, raw.height}, 0, 0,
                     static_cast<uint16_t>(color.BytesPerPixel()), static_cast<uint16_t>(raw.BytesPerPixel()),
                     color.stride, raw.stride, block, context};
}

}  // namespace

DemosaicBands::DemosaicBands(CDibImage& color, const CDibImage& raw, const DemosaicBlock& block,
                             const BandBody* afterRows, const DemosaicStage* stage)
    : block_(block),
      args_(FrameArgs(color, raw, &blockPointer_, &context_)),
      layout_(BayerLayout::Of(block.phase)),
      gains_(GainsOf(block)),
      afterRows_(afterRows),
      stage_(stage) {
  if (color.Empty() || raw.Empty() || color.width != raw.width || color.height != raw.height) return;
  // Without an interior, the border pass alone.
  const bool interior = args_.Width() > 2 * kBorder && args_.Height() > 2 * kBorder;
  if (raw.bitCount == 16 && DepthsFit<uint16_t>(args_)) {
    middle_ = RowFunctionFor<uint16_t>(layout_, args_.dstBytesPerPixel);
    rows_ = interior ? FrameRows<uint16_t> : BorderRows<uint16_t>;
  } else if (raw.bitCount != 16 && DepthsFit<uint8_t>(args_)) {
    middle_ = RowFunctionFor<uint8_t>(layout_, args_.dstBytesPerPixel);
    rows_ = interior ? FrameRows<uint8_t> : BorderRows<uint8_t>;
  }
}

void DemosaicBands::operator()(int32_t first, int32_t end) const {
  if (stage_ && rows_) {
    // In parts of a stage at most, as even as they come.
    const int32_t rows = end - first, most = std::max(stage_->MaxRows(), 1);
    const int32_t parts = (rows + most - 1) / most;
    for (int32_t i = 0; i < parts; ++i) {
      const int32_t from = first + rows * i / parts, to = first + rows * (i + 1) / parts;
      uint8_t* const made = stage_->Take();
      const int32_t top = from - std::min(from, stage_->LeadRows());
      PixelOpArgs a = args_;
      a.dst = made, a.dstRow = -top, a.dstStride = static_cast<int32_t>(stage_->Stride());
      rows_(a, top, to, layout_, gains_, middle_);
      stage_->Finish(made, from, to);
    }
    return;
  }
  // Nothing demosaiced where the depths do not fit; what follows still runs.
  if (rows_) rows_(args_, first, end, layout_, gains_, middle_);
  if (afterRows_) (*afterRows_)(first, end);
}

bool DemosaicFrame(CDibImage& color, const CDibImage& raw, const DemosaicBlock& block, BandPool* pool,
                   const BandBody* afterRows, const DemosaicStage* stage) {
  if (color.Empty() || raw.Empty() || color.width != raw.width || color.height != raw.height) return false;
  const DemosaicBands bands(color, raw, block, afterRows, stage);
  ForEachBand(pool, 0, raw.height, kColourBandRows, bands);
  return bands.Fits();
}

// Each depth has its own pair, and both halves must run with the same arguments to fill the frame.
const PixelOp DemosaicInterior8 = AsPixelOp<Interior<uint8_t>>;
const PixelOp DemosaicBorder8 = AsPixelOp<Border<uint8_t>>;
const PixelOp DemosaicInterior16 = AsPixelOp<Interior<uint16_t>>;
const PixelOp DemosaicBorder16 = AsPixelOp<Border<uint16_t>>;
