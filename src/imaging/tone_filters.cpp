/*
 * Replaces samples with the entries a lookup table holds for them, band by band over the rows of a
 * rectangle. LookUp reads the parameter block, fetches the table and picks the row routine once,
 * before the bands start, so that they share these and only read them. WithPixelStep then supplies
 * the samples per pixel as a constant, and LookUpRows walks the rows. The exported operations
 * differ in sample type, channel count and the function that hands LookUp its table.
 */
#include "imaging/tone_filters.h"

#include "imaging/filter_tables.h"
#include "imaging/sample_rows.h"
#include "imaging/simd_path.h"
#include "imaging/tone_filter_rows.h"

namespace {

// FilterTable calls Byte or Word on whichever of these three structs it is given, so their
// signatures must stay alike. Only gamma's byte table depends on the colour flag; contrast and
// brightness drop it.
struct GammaTables {
  static const uint8_t* Byte(FilterTables& t, int32_t v, bool color) { return t.Gamma8(v, color); }
  static const uint16_t* Word(FilterTables& t, int32_t v, int32_t bits) { return t.Gamma16(v, bits); }
};

struct ContrastTables {
  static const uint8_t* Byte(FilterTables& t, int32_t v, bool) { return t.Contrast8(v); }
  static const uint16_t* Word(FilterTables& t, int32_t v, int32_t bits) { return t.Contrast16(v, bits); }
};

struct BrightnessTables {
  static const uint8_t* Byte(FilterTables& t, int32_t v, bool) { return t.Brightness8(v); }
  static const uint16_t* Word(FilterTables& t, int32_t v, int32_t bits) { return t.Brightness16(v, bits); }
};

// Runs of samples looked up before any is stored: in place, a store might
// alias the next load, which would hold a plain loop to one at a time.
constexpr int32_t kLookUpRun = 8;

// s and d may be the same row. With n = 19, two runs of eight cover samples 0 to 15 and the last
// loop takes 16 to 18.
template <typename Sample>
void LookUpSpan(const Sample* s, Sample* d, int32_t n, const Sample* table) {
  int32_t i = 0;
  for (; i + kLookUpRun <= n; i += kLookUpRun) {
    Sample v[kLookUpRun];
    for (int k = 0; k < kLookUpRun; ++k) v[k] = table[s[i + k]];
    for (int k = 0; k < kLookUpRun; ++k) d[i + k] = v[k];
  }
  for (; i < n; ++i) d[i] = table[s[i]];
}

// The row lookup of the active vector path, or null for the plain loops.
template <typename Sample>
ToneLookUpRow<Sample> VectorLookUp() {
  if constexpr (sizeof(Sample) == 1) {
    // Never read: its type selects the byte overloads and makes the calls depend on Sample, so the
    // word instance, which discards this branch, does not compile them.
    const Sample* bytes = nullptr;
    switch (ActiveSimdPath()) {
      case SimdPath::kAvx512:
        if (const ToneLookUpRow<Sample> row = ToneLookUpAvx512(bytes)) return row;
        [[fallthrough]];
      case SimdPath::kAvx2:
        return ToneLookUpAvx2(bytes);
      default:
        break;
    }
  }
  return nullptr;
}

template <typename Sample, int kChannels, int kStep>
void LookUpRows(const PixelOpArgs& a, const Sample* table, ToneLookUpRow<Sample> vector, int32_t first, int32_t end) {
  const int32_t samples = a.Width() * kStep;
  for (int32_t r = first; r < end; ++r) {
    const Sample* s = SourceSamples<Sample>(a, r);
    Sample* d = DestinationSamples<Sample>(a, r);
    if (vector) {
      // The vector routines can skip nothing but every fourth sample, so a step unlike the channel
      // count must mean three channels in four. At width 100 that is 400 samples, of which 3, 7,
      // 11 and so on stay as the destination had them.
      vector(s, d, samples, table, kChannels != kStep);
    } else if constexpr (kChannels == kStep) {
      LookUpSpan(s, d, samples, table);
    } else {
      for (int32_t i = 0; i < samples; i += kStep)
        for (int ch = 0; ch < kChannels; ++ch) d[i + ch] = table[s[i + ch]];
    }
  }
}

// The table for the block and depth: one filter's, or the composed curve.
template <class Tables, typename Sample>
const Sample* FilterTable(FilterTables& tables, const ValueBlock& block, bool color) {
  // The branch not taken has to be discarded at compile time, since its pointer type would not
  // convert to const Sample*.
  if constexpr (sizeof(Sample) == 1)
    return Tables::Byte(tables, block.value, color);
  else
    return Tables::Word(tables, block.value, block.bits);
}

template <typename Sample>
const Sample* CurveTable(FilterTables& tables, const ToneCurveBlock& block, bool color) {
  if constexpr (sizeof(Sample) == 1)
    return tables.ToneCurve8(block.gamma, block.contrast, block.brightness, color);
  else
    return tables.ToneCurve16(block.gamma, block.contrast, block.brightness, block.bits);
}

template <class Block, typename Sample, int kChannels, class Table>
int32_t LookUp(const PixelOpArgs& a, Table&& tableOf) {
  const Block* block = a.Params<Block>();
  if (!block) return 0;
  // Stands in when the caller brings no tables. It is declared at this level to outlive the bands,
  // as the table may point into it.
  FilterTables local;
  FilterTables& tables = a.Tables() ? *a.Tables() : local;
  const Sample* table = tableOf(tables, *block, kChannels > 1);
  // Asked once per call, so all bands take the same path.
  const ToneLookUpRow<Sample> vector = VectorLookUp<Sample>();
  const bool ran = WithPixelStep<Sample, kChannels>(a, [&]<int kStep>() {
    ForEachBand(a.Pool(), 0, a.Height(), kMinBandRows, [&](int32_t first, int32_t end) {
      LookUpRows<Sample, kChannels, kStep>(a, table, vector, first, end);
    });
  });
  return ran ? 1 : 0;
}

template <class Tables, typename Sample, int kChannels>
int32_t ToneFilter(const PixelOpArgs& a) {
  return LookUp<ValueBlock, Sample, kChannels>(a, FilterTable<Tables, Sample>);
}

template <typename Sample, int kChannels>
int32_t ToneCurve(const PixelOpArgs& a) {
  return LookUp<ToneCurveBlock, Sample, kChannels>(a, CurveTable<Sample>);
}

}  // namespace

// Gamma8 and Gamma24 pass different colour flags and so may get different tables for one value;
// the 16-bit pair passes none.
const PixelOp Gamma8 = AsPixelOp<ToneFilter<GammaTables, uint8_t, 1>>;
const PixelOp Gamma16 = AsPixelOp<ToneFilter<GammaTables, uint16_t, 1>>;
const PixelOp Gamma24 = AsPixelOp<ToneFilter<GammaTables, uint8_t, 3>>;
const PixelOp Gamma48 = AsPixelOp<ToneFilter<GammaTables, uint16_t, 3>>;
const PixelOp Contrast8 = AsPixelOp<ToneFilter<ContrastTables, uint8_t, 1>>;
const PixelOp Contrast16 = AsPixelOp<ToneFilter<ContrastTables, uint16_t, 1>>;
const PixelOp Contrast24 = AsPixelOp<ToneFilter<ContrastTables, uint8_t, 3>>;
const PixelOp Contrast48 = AsPixelOp<ToneFilter<ContrastTables, uint16_t, 3>>;
const PixelOp Brightness8 = AsPixelOp<ToneFilter<BrightnessTables, uint8_t, 1>>;
const PixelOp Brightness16 = AsPixelOp<ToneFilter<BrightnessTables, uint16_t, 1>>;
const PixelOp Brightness24 = AsPixelOp<ToneFilter<BrightnessTables, uint8_t, 3>>;
const PixelOp Brightness48 = AsPixelOp<ToneFilter<BrightnessTables, uint16_t, 3>>;
const PixelOp ToneCurve8 = AsPixelOp<ToneCurve<uint8_t, 1>>;
const PixelOp ToneCurve16 = AsPixelOp<ToneCurve<uint16_t, 1>>;
const PixelOp ToneCurve24 = AsPixelOp<ToneCurve<uint8_t, 3>>;
const PixelOp ToneCurve48 = AsPixelOp<ToneCurve<uint16_t, 3>>;
