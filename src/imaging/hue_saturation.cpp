/*
 * Turns hue and rescales chroma row by row, either as a filter of its own or with a tone curve
 * applied in the same pass. Both entries reduce their parameters to a HueRowParams, whose table
 * pointers must stay valid while rows run, and end in RotateRows. That takes the whole blocks of a
 * row through the kernel of the active SIMD path and the pixels left over through Rotate, so the
 * two must agree on every rounding step. The tables are fetched before the rows run; the row loops
 * only read them.
 */
#include "imaging/hue_saturation.h"

#include <algorithm>

#include "imaging/filter_tables.h"
#include "imaging/force_inline.h"
#include "imaging/hue_rotate_rows.h"
#include "imaging/simd_path.h"
#include "imaging/sample_rows.h"

namespace {

constexpr int32_t kHueSteps = 1530;  // six sectors of 255

struct HueShift {
  int32_t sectors;   // whole sectors of the offset
  int32_t fraction;  // remainder within a sector
};

struct Rgb8 {
  int32_t r, g, b;
};

// The pixel's colour on the hexagon, chroma rescaled and hue turned.
ZINTOR_ALWAYS_INLINE Rgb8 Rotate(int32_t r, int32_t g, int32_t b, const HueShift& shift, const int32_t* chroma,
                                 const int32_t* reciprocals) {
  // With r, g, b = 200, 100, 50, c is 150, l is 250, base is 1 and p is 50. If chroma[150] is 150
  // and the shift is 0, v is 85, n 50, w 150 and q 50, which gives 200, 100, 50 back. One whole
  // sector of shift gives 150, 200, 50.
  const int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const int32_t c = hi - lo, l = hi + lo;
  int32_t base, p;
  int32_t candidate;
  if (r >= g)
    candidate = r, base = 1, p = g - b;
  else
    candidate = g, base = 3, p = b - r;
  if (b > candidate) base = 5, p = r - g;
  // A negative p lies in the sector before, counted from its start: 200, 50, 100 gives p = -50, so
  // base becomes 0 and p 100.
  if (p < 0) --base, p += c;

  // The limit keeps n at 0 or above and n + w at 255 or below, however far chroma is scaled up. At
  // l = 400 scaled is at most 111, so n is 144 and n + w is 255.
  const int32_t scaled = std::min(chroma[c], l < 256 ? l : 511 - l);
  const int32_t n = (l - scaled) >> 1;
  const int32_t w = ((l + scaled) >> 1) - n;
  if (c == 0) return Rgb8{n, n, n};
  int32_t v = ((p * reciprocals[c] + 0x8000) >> 16) + shift.fraction;
  int32_t sector = base + shift.sectors;
  // p is at most c, so the position is at most 255 and the fraction at most 254; one subtraction
  // is enough.
  if (v >= kHueSectorSteps) v -= kHueSectorSteps, ++sector;
  const int32_t q = (w * v + 128) >> 8;
  switch (sector % kHueSectors) {
    case 0: return Rgb8{n + w, n, n + w - q};
    case 1: return Rgb8{n + w, n + q, n};
    case 2: return Rgb8{n + w - q, n + w, n};
    case 3: return Rgb8{n, n + w, n + q};
    case 4: return Rgb8{n, n + w - q, n + w};
    default: return Rgb8{n + q, n, n + w};
  }
}

template <typename Sample>
using RowBlocks = int32_t (*)(const Sample*, Sample*, int32_t, const HueRowParams&);

// Whole blocks of a row through the vector kernel of the active path, if any.
template <typename Sample, int kStep>
RowBlocks<Sample> BlocksOfPath() {
  // A kernel that is not built returns null and the next narrower path is tried. The null pointer
  // argument only selects the overload for the sample type.
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      if (const RowBlocks<Sample> blocks = HueRowBlocksAvx512(static_cast<const Sample*>(nullptr), kStep))
        return blocks;
      [[fallthrough]];
    case SimdPath::kAvx2:
      if (const RowBlocks<Sample> blocks = HueRowBlocksAvx2(static_cast<const Sample*>(nullptr), kStep))
        return blocks;
      [[fallthrough]];
    case SimdPath::kSse2:
      return RotateRowBlocks<Sample, kStep>;
    case SimdPath::kScalar:
      break;
  }
  return nullptr;
}

template <typename Sample, int kStep>
void RotateRows(const PixelOpArgs& a, HueRowParams params, int32_t first, int32_t end) {
  const RowBlocks<Sample> blocks = BlocksOfPath<Sample, kStep>();
  // Lives on the stack of this call, and params is a copy, so each band fills and points to its
  // own byte tables.
  uint8_t afterBytes[2 * kByteTableSize];
  if (params.after) {
    for (int32_t v = 0; v < kByteTableSize; ++v)
      afterBytes[v] = static_cast<uint8_t>(params.after[v]), afterBytes[kByteTableSize + v] = params.after[v] >> 8;
    params.afterBytes = afterBytes;
  }
  const HueShift shift{params.sectors, params.fraction};
  const int32_t down = params.down;
  const int32_t samples = a.Width() * kStep;
  // Without a curve the bits shifted out are lost: with down = 4, sample 4095 becomes 255 and is
  // stored as 4080.
  const auto store = [&](int32_t v) { return static_cast<Sample>(params.after ? params.after[v] : v << down); };
  for (int32_t row = first; row < end; ++row) {
    const Sample* s = SourceSamples<Sample>(a, row);
    Sample* d = DestinationSamples<Sample>(a, row);
    // The kernel returns pixels, the loop below counts samples. With no kernel it starts at 0 and
    // does the whole row.
    const int32_t done = blocks ? blocks(s, d, a.Width(), params) * kStep : 0;
    for (int32_t i = done; i < samples; i += kStep) {
      const auto in = [&](int ch) { return std::min<int32_t>(s[i + ch] >> down, 255); };
      // All three channels are read before any is written, which in-place rows rely on.
      const Rgb8 out = Rotate(in(2), in(1), in(0), shift, params.chroma, params.reciprocals);
      d[i] = store(out.b);
      d[i + 1] = store(out.g);
      d[i + 2] = store(out.r);
      if constexpr (kStep == 4) d[i + 3] = 0;
    }
  }
}

template <typename Sample>
HueRowParams ParamsOf(const HueBlock& block, FilterTables& tables, const int32_t* after) {
  // An offset of 382 (90 degrees) splits into 1 whole sector and a fraction of 127.
  const int32_t offset = HueOffset(block.hue);
  const int32_t down = sizeof(Sample) == 1 ? 0 : LimitSignificantBits(block.bits) - 8;
  return HueRowParams{offset / kHueSectorSteps, offset % kHueSectorSteps, tables.Chroma(block.saturation),
                      ChromaScale(block.saturation), tables.Reciprocals(), down, after, nullptr};
}

// The row loops step by kStep samples, so any other pixel size would be walked wrongly.
template <typename Sample, int kStep>
bool Fits(const PixelOpArgs& a) {
  return a.srcBytesPerPixel == kStep * sizeof(Sample) && a.dstBytesPerPixel == kStep * sizeof(Sample);
}

template <typename Sample, int kStep>
int32_t HueSaturation(const PixelOpArgs& a) {
  const HueBlock* block = a.Params<HueBlock>();
  if (!block) return 0;
  if (!Fits<Sample, kStep>(a)) return 0;
  // Stands in when the caller brings no tables; declared out here because params keeps pointers
  // into it while the bands run.
  FilterTables local;
  const HueRowParams params = ParamsOf<Sample>(*block, a.Tables() ? *a.Tables() : local, nullptr);
  ForEachBand(a.Pool(), 0, a.Height(), kMinBandRows,
              [&](int32_t first, int32_t end) { RotateRows<Sample, kStep>(a, params, first, end); });
  return 1;
}

template <typename Sample, int kStep>
void HueThenCurveRows(uint8_t* bits, int32_t stride, int32_t width, const HueBlock& block,
                      const ToneCurveBlock& curve, FilterTables& tables, int32_t first, int32_t end) {
  // Indexed by the 8-bit result of the rotation, also for 16-bit samples.
  const int32_t* after =
      sizeof(Sample) == 1 ? tables.AfterHue8(curve.gamma, curve.contrast, curve.brightness)
                          : tables.AfterHue16(curve.gamma, curve.contrast, curve.brightness, curve.bits, block.bits);
  const HueRowParams params = ParamsOf<Sample>(block, tables, after);
  const auto bytes = static_cast<uint16_t>(kStep * sizeof(Sample));
  const PixelOpArgs a{bits, bits, DibRect{0, 0, width, end}, 0, 0, bytes, bytes, stride, stride, nullptr, nullptr};
  RotateRows<Sample, kStep>(a, params, first, end);
}

}  // namespace

bool HueSatThenCurve(CDibImage& image, const HueBlock& block, const ToneCurveBlock& curve, FilterTables& tables,
                     int32_t first, int32_t end) {
  if (image.Empty() || first < 0 || end > image.height) return false;
  return HueSatThenCurve(image.bits, image.stride, image.width, image.bitCount, block, curve, tables, first, end);
}

bool HueSatThenCurve(uint8_t* bits, int32_t stride, int32_t width, int32_t bitCount, const HueBlock& block,
                     const ToneCurveBlock& curve, FilterTables& tables, int32_t first, int32_t end) {
  // The height is not known here, so the caller must keep end within the buffer. An empty range
  // still fetches the tables but touches no pixel.
  if (!bits || first < 0) return false;
  switch (bitCount) {
    case 24: HueThenCurveRows<uint8_t, 3>(bits, stride, width, block, curve, tables, first, end); return true;
    case 32: HueThenCurveRows<uint8_t, 4>(bits, stride, width, block, curve, tables, first, end); return true;
    case 48: HueThenCurveRows<uint16_t, 3>(bits, stride, width, block, curve, tables, first, end); return true;
    case 64: HueThenCurveRows<uint16_t, 4>(bits, stride, width, block, curve, tables, first, end); return true;
    default: return false;
  }
}

int32_t HueOffset(int32_t hueDegrees) {
  // The mask folds negative angles and extra turns into one turn of 65536 steps. The product fits
  // 32 bits for -32768 to 32767 degrees.
  const int32_t l = (hueDegrees * 65536 / 360) & 0xFFFF;
  const int32_t h = (l * 6) >> 8;
  // h counts 1536 steps a turn, 512 for each third. The remainder is taken as -256..255 around the
  // nearest third, and thirds are then placed 510 apart: 90 degrees gives h = 384, m = -128, k = 1
  // and offset 382.
  int32_t m = h % 512;
  if (m >= 256) m -= 512;
  const int32_t k = (h + 256) >> 9;
  int32_t offset = m + (k % 3) * 510;
  // Just below a full turn k is 3 and counts as 0, leaving m negative: -60 degrees gives -256,
  // which becomes 1274.
  if (offset < 0) offset += kHueSteps;
  if (offset >= kHueSteps) offset -= kHueSteps;
  return offset;
}

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be local to this unit.
const PixelOp HueSat24 = AsPixelOp<HueSaturation<uint8_t, 3>>;
const PixelOp HueSat32 = AsPixelOp<HueSaturation<uint8_t, 4>>;
const PixelOp HueSat48 = AsPixelOp<HueSaturation<uint16_t, 3>>;
const PixelOp HueSat64 = AsPixelOp<HueSaturation<uint16_t, 4>>;
