#include "imaging/sharpen.h"

#include <algorithm>

#include "imaging/filter_tables.h"
#include "imaging/sharpen_rows.h"
#include "imaging/simd_path.h"

namespace {

template <typename Sample, int kChannels, int kStep>
SharpenRowsFunction<Sample> RowsOfPath() {
  if (ActiveSimdPath() >= SimdPath::kAvx512)
    if (const auto rows = SharpenRowsAvx512(static_cast<const Sample*>(nullptr), kChannels, kStep)) return rows;
  if (ActiveSimdPath() >= SimdPath::kAvx2)
    if (const auto rows = SharpenRowsAvx2(static_cast<const Sample*>(nullptr), kChannels, kStep)) return rows;
  return SharpenRows<Sample, kChannels, kStep>;
}

template <typename Sample>
int32_t TopOf(const ValueBlock& block) {
  return sizeof(Sample) == 1 ? 255 : (1 << LimitSignificantBits(block.bits)) - 1;
}

// Rows [first, end) on the pool; false when the pixel sizes do not fit.
template <typename Sample, int kChannels>
bool SharpenBands(const PixelOpArgs& a, const ValueBlock& block, Brighten brighten, int32_t first, int32_t end) {
  return WithPixelStep<Sample, kChannels>(a, [&]<int kStep>() {
    const SharpenRowsFunction<Sample> rows = RowsOfPath<Sample, kChannels, kStep>();
    const int32_t top = TopOf<Sample>(block);
    ForEachBand(a.Pool(), first, end, kMinBandRows,
                [&](int32_t from, int32_t to) { rows(a, block.value, top, brighten, from, to); });
  });
}

template <typename Sample, int kChannels>
int32_t Sharpen(const PixelOpArgs& a) {
  const ValueBlock* block = a.Params<ValueBlock>();
  if (!block) return 0;
  if (a.Width() <= 2 * kMargin || a.Height() <= 2 * kMargin) return 1;
  return SharpenBands<Sample, kChannels>(a, *block, Brighten{false, 1}, kMargin, a.Height() - kMargin) ? 1 : 0;
}

template <typename Sample>
bool SharpenAndBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                        const uint8_t* brightness8, BandPool* pool, int32_t first, int32_t end) {
  if (output.Empty() || source.Empty() || output.width != source.width || output.height != source.height)
    return false;
  OpContext context{pool, nullptr};
  const PixelOpArgs a{output.bits, source.bits, DibRect{0, 0, source.width, source.height}, 0, 0,
                      static_cast<uint16_t>(output.BytesPerPixel()), static_cast<uint16_t>(source.BytesPerPixel()),
                      output.stride, source.stride, nullptr, &context};
  const Brighten brighten{brightness != 0, BrightnessFactor(brightness), sizeof(Sample) == 1 ? brightness8 : nullptr};
  const bool gray = output.BytesPerPixel() == static_cast<int32_t>(sizeof(Sample));
  first = std::max(first, 0), end = std::min(end, output.height);
  if (first >= end) return true;
  return gray ? SharpenBands<Sample, 1>(a, block, brighten, first, end)
              : SharpenBands<Sample, 3>(a, block, brighten, first, end);
}

bool SharpenRowsOf(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                   const uint8_t* brightness8, BandPool* pool, int32_t first, int32_t end) {
  switch (output.bitCount) {
    case 8:
    case 24:
    case 32: return SharpenAndBrighten<uint8_t>(output, source, block, brightness, brightness8, pool, first, end);
    case 16:
    case 48:
    case 64: return SharpenAndBrighten<uint16_t>(output, source, block, brightness, nullptr, pool, first, end);
    default: return false;
  }
}

}  // namespace

const PixelOp Sharpen8 = AsPixelOp<Sharpen<uint8_t, 1>>;
const PixelOp Sharpen16 = AsPixelOp<Sharpen<uint16_t, 1>>;
const PixelOp Sharpen24 = AsPixelOp<Sharpen<uint8_t, 3>>;
const PixelOp Sharpen48 = AsPixelOp<Sharpen<uint16_t, 3>>;

bool SharpenThenBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                         BandPool* pool) {
  FilterTables tables;
  return SharpenRowsOf(output, source, block, brightness, tables.Brightness8(brightness), pool, 0, output.height);
}

bool SharpenRowsThenBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                             const uint8_t* brightness8, int32_t first, int32_t end) {
  return SharpenRowsOf(output, source, block, brightness, brightness8, nullptr, first, end);
}
