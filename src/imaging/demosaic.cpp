#include "imaging/demosaic.h"

#include <limits>
#include <type_traits>

#include "imaging/demosaic_rows.h"
#include "imaging/pixel_op.h"

namespace {

struct Gains {
  uint32_t red;
  uint32_t blue;
};

template <typename Sample>
constexpr uint32_t kMaxSample = std::numeric_limits<Sample>::max();

// Border rows and columns: the two outermost on each side.
constexpr int32_t kBorder = 2;

template <typename Sample>
bool DepthsFit(const PixelOpArgs& a) {
  if (a.srcBytesPerPixel != sizeof(Sample)) return false;
  return a.dstBytesPerPixel == 3 * sizeof(Sample) || a.dstBytesPerPixel == 4 * sizeof(Sample);
}

#ifdef ZINTOR_DEMOSAIC_SSE2
template <int kOutBytes>
ZINTOR_ALWAYS_INLINE void StorePairs(uint8_t* out, const demosaic_simd::PixelPairs& p) {
  if constexpr (kOutBytes == 3) demosaic_simd::StorePairs24(out, p);
  else if constexpr (kOutBytes == 4) demosaic_simd::StorePairs32(out, p);
  else if constexpr (kOutBytes == 6) demosaic_simd::StorePairs48(out, p);
  else demosaic_simd::StorePairs64(out, p);
}
#endif

template <typename Sample, int kRedCol, int kOutBytes>
void InteriorRow(const PixelOpArgs& a, int32_t r, const BayerLayout& layout, Gains gains) {
  const DemosaicRows<Sample> rows(a.SrcOrigin(), a.srcStride, r, layout);
  uint8_t* out = a.DstRow(r);
  int32_t c = kBorder;
#ifdef ZINTOR_DEMOSAIC_SSE2
  using Lanes = std::conditional_t<sizeof(Sample) == 1, demosaic_simd::Lanes8, demosaic_simd::Lanes16>;
  const int32_t k = demosaic_simd::ForEachPairGroup<Lanes, kRedCol>(
      rows, kBorder / 2, a.Width(), gains.red, gains.blue,
      [out](int32_t pair, const demosaic_simd::PixelPairs& p) { StorePairs<kOutBytes>(out + 2 * pair * kOutBytes, p); });
  c = 2 * k;
#endif
  DemosaicRowScalar(rows, c, a.Width() - kBorder, layout, gains.red, gains.blue, kMaxSample<Sample>, out, kOutBytes);
}

using RowFunction = void (*)(const PixelOpArgs&, int32_t, const BayerLayout&, Gains);

template <typename Sample, int kRedCol>
RowFunction RowFunctionFor(int32_t outBytes) {
  if (outBytes == 3 * sizeof(Sample)) return InteriorRow<Sample, kRedCol, 3 * sizeof(Sample)>;
  return InteriorRow<Sample, kRedCol, 4 * sizeof(Sample)>;
}

template <typename Sample>
int32_t Interior(const PixelOpArgs& a) {
  const DemosaicBlock* block = a.Params<DemosaicBlock>();
  if (!block || !DepthsFit<Sample>(a)) return 0;
  const int32_t w = a.Width(), h = a.Height();
  if (w <= 2 * kBorder || h <= 2 * kBorder) return 1;
  const BayerLayout layout = BayerLayout::Of(block->phase);
  const Gains gains{static_cast<uint32_t>(GainMultiplier(block->red)),
                    static_cast<uint32_t>(GainMultiplier(block->blue))};
  const RowFunction row = layout.redColParity == 0 ? RowFunctionFor<Sample, 0>(a.dstBytesPerPixel)
                                                   : RowFunctionFor<Sample, 1>(a.dstBytesPerPixel);
  ForEachBand(a.Pool(), kBorder, h - kBorder, kMinBandRows, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) row(a, r, layout, gains);
  });
  return 1;
}

// Border pixels read positions outside the frame four rows or columns
// further inside, which hold the same colour.
template <typename Sample>
void BorderPixel(const PixelOpArgs& a, int32_t r, int32_t c, const BayerLayout& layout, Gains gains) {
  const int32_t w = a.Width(), h = a.Height();
  DemosaicWindow<Sample> window;
  for (int i = 0; i < 4; ++i) {
    window.rows[i] = reinterpret_cast<const Sample*>(a.SrcRow(BorderPosition(r - 2 + i, h)));
    window.cols[i] = BorderPosition(c - 2 + i, w);
  }
  const auto v = DemosaicPoint(window, NearIndex(r, layout.redRowParity), NearIndex(c, layout.redColParity),
                               gains.red, gains.blue, kMaxSample<Sample>);
  StorePixel(a.DstRow(r) + c * a.dstBytesPerPixel, v);
}

template <typename Sample>
int32_t Border(const PixelOpArgs& a) {
  const DemosaicBlock* block = a.Params<DemosaicBlock>();
  if (!block || !DepthsFit<Sample>(a)) return 0;
  const int32_t w = a.Width(), h = a.Height();
  const BayerLayout layout = BayerLayout::Of(block->phase);
  const Gains gains{static_cast<uint32_t>(GainMultiplier(block->red)),
                    static_cast<uint32_t>(GainMultiplier(block->blue))};
  for (int32_t r = 0; r < h; ++r) {
    const bool borderRow = r < kBorder || r >= h - kBorder;
    for (int32_t c = 0; c < w; ++c) {
      BorderPixel<Sample>(a, r, c, layout, gains);
      // Inside a border-free row only the two columns at each end belong here.
      if (!borderRow && c == kBorder - 1 && w - kBorder > c + 1) c = w - kBorder - 1;
    }
  }
  return 1;
}

}  // namespace

const PixelOp DemosaicInterior8 = AsPixelOp<Interior<uint8_t>>;
const PixelOp DemosaicBorder8 = AsPixelOp<Border<uint8_t>>;
const PixelOp DemosaicInterior16 = AsPixelOp<Interior<uint16_t>>;
const PixelOp DemosaicBorder16 = AsPixelOp<Border<uint16_t>>;
