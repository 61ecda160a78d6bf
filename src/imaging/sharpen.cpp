#include "imaging/sharpen.h"

#include <algorithm>

#include "imaging/sample_rows.h"

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kStrengthScale = 10;

// One channel of one row. The block sum slides along the row: each step adds
// the next column's four samples and drops the oldest column's.
template <typename Sample, int kStep>
void SharpenChannel(const Sample* const rows[4], const Sample* centre, Sample* out, int32_t width, int32_t strength,
                    int32_t top) {
  const auto column = [&](int32_t c) {
    return int32_t{rows[0][c * kStep]} + rows[1][c * kStep] + rows[2][c * kStep] + rows[3][c * kStep];
  };
  int32_t columns[4] = {column(0), column(1), column(2), 0};
  int32_t sum = columns[0] + columns[1] + columns[2];
  for (int32_t c = kMargin; c < width - kMargin; ++c) {
    const int32_t entering = column(c + 1);
    sum += entering;
    const int32_t v = centre[c * kStep];
    const int32_t blur = sum >> 4;
    out[c * kStep] = static_cast<Sample>(std::clamp(v + strength * (v - blur) / kStrengthScale, 0, top));
    sum -= columns[(c - kMargin) & 3];
    columns[(c + 1) & 3] = entering;
  }
}

template <typename Sample, int kChannels, int kStep>
void SharpenRows(const PixelOpArgs& a, int32_t strength, int32_t top, int32_t first, int32_t end) {
  for (int32_t r = first; r < end; ++r) {
    const Sample* rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = SourceSamples<Sample>(a, r - 2 + i);
    Sample* out = DestinationSamples<Sample>(a, r);
    for (int ch = 0; ch < kChannels; ++ch) {
      const Sample* channelRows[4] = {rows[0] + ch, rows[1] + ch, rows[2] + ch, rows[3] + ch};
      SharpenChannel<Sample, kStep>(channelRows, rows[2] + ch, out + ch, a.Width(), strength, top);
    }
  }
}

template <typename Sample, int kChannels>
int32_t Sharpen(const PixelOpArgs& a) {
  const ValueBlock* block = a.Params<ValueBlock>();
  if (!block) return 0;
  const int32_t top = sizeof(Sample) == 1 ? 255 : (1 << LimitSignificantBits(block->bits)) - 1;
  if (a.Width() <= 2 * kMargin || a.Height() <= 2 * kMargin) return 1;
  const bool ran = WithPixelStep<Sample, kChannels>(a, [&]<int kStep>() {
    ForEachBand(a.Pool(), kMargin, a.Height() - kMargin, kMinBandRows, [&](int32_t first, int32_t end) {
      SharpenRows<Sample, kChannels, kStep>(a, block->value, top, first, end);
    });
  });
  return ran ? 1 : 0;
}

}  // namespace

const PixelOp Sharpen8 = AsPixelOp<Sharpen<uint8_t, 1>>;
const PixelOp Sharpen16 = AsPixelOp<Sharpen<uint16_t, 1>>;
const PixelOp Sharpen24 = AsPixelOp<Sharpen<uint8_t, 3>>;
const PixelOp Sharpen48 = AsPixelOp<Sharpen<uint16_t, 3>>;
