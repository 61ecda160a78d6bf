#include "imaging/sharpen.h"

#include "imaging/sharpen_rows.h"
#include "imaging/simd_path.h"

namespace {

template <typename Sample, int kChannels, int kStep>
SharpenRowsFunction<Sample> RowsOfPath() {
  if (ActiveSimdPath() == SimdPath::kAvx2)
    if (const auto rows = SharpenRowsAvx2(static_cast<const Sample*>(nullptr), kChannels, kStep)) return rows;
  return SharpenRows<Sample, kChannels, kStep>;
}

template <typename Sample, int kChannels>
int32_t Sharpen(const PixelOpArgs& a) {
  const ValueBlock* block = a.Params<ValueBlock>();
  if (!block) return 0;
  const int32_t top = sizeof(Sample) == 1 ? 255 : (1 << LimitSignificantBits(block->bits)) - 1;
  if (a.Width() <= 2 * kMargin || a.Height() <= 2 * kMargin) return 1;
  const bool ran = WithPixelStep<Sample, kChannels>(a, [&]<int kStep>() {
    const SharpenRowsFunction<Sample> rows = RowsOfPath<Sample, kChannels, kStep>();
    ForEachBand(a.Pool(), kMargin, a.Height() - kMargin, kMinBandRows,
                [&](int32_t first, int32_t end) { rows(a, block->value, top, first, end); });
  });
  return ran ? 1 : 0;
}

}  // namespace

const PixelOp Sharpen8 = AsPixelOp<Sharpen<uint8_t, 1>>;
const PixelOp Sharpen16 = AsPixelOp<Sharpen<uint16_t, 1>>;
const PixelOp Sharpen24 = AsPixelOp<Sharpen<uint8_t, 3>>;
const PixelOp Sharpen48 = AsPixelOp<Sharpen<uint16_t, 3>>;
