// Row kernel of the sharpening filter, written so the compiler vectorises
// it at the width of the file that includes it (sharpen.cpp: baseline; the
// AVX2 file after selecting its target). Internal linkage, so the two
// builds never stand in for each other.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/force_inline.h"
#include "imaging/sample_rows.h"

// Brightness after sharpening: each sample v becomes min(trunc(v x factor),
// top) in single precision, as the brightness filter's table holds it.
struct Brighten {
  bool on;
  float factor;
  // For 8-bit samples whenever on: entry v is (*this)(v, 255), the filter
  // tables' Brightness8.
  const uint8_t* bytes = nullptr;
  // For 8-bit samples, when one exists: the M and shift with
  // min(((v << shift) x M) >> 16, 255) equal to entry v of `bytes` for every
  // v, so a vector path multiplies instead of converting to float and
  // back; byteScale -1 when none does.
  static constexpr int32_t kMaxByteShift = 4;  // factors up to 16
  int32_t byteScale = -1, byteShift = 0;
  ZINTOR_ALWAYS_INLINE int32_t operator()(int32_t v, int32_t top) const {
    return std::min(static_cast<int32_t>(static_cast<float>(v) * factor), top);
  }
};

// The brightness step for a filter value, with `bytes` for 8-bit samples
// (null for others) and its byteScale worked out.
Brighten BrightenOf(int32_t brightness, const uint8_t* bytes);

// Rows [first, end) of the filter with `kStep` samples per pixel, the first
// `kChannels` of them filtered. When `brighten` is on, every output sample
// then takes the brightness, the edge rows and columns included (those rows
// lie in [first, end) too then).
template <typename Sample>
using SharpenRowsFunction = void (*)(const PixelOpArgs&, int32_t strength, int32_t top, Brighten brighten,
                                     int32_t first, int32_t end);
// One interior output row r from its source rows r - 2 .. r + 1 and the row
// after them, which is fetched ahead for the next row (any row of the
// source when there is none); the centre row is never `out`. `narrow`
// when the strength is 0 .. kNarrowMaxStrength and no filtered sample of
// rows r - 2 .. r, nor of row r + 1 as far as known, is above kNarrowTop:
// the row then takes the 16-bit lanes, and the 32-bit ones again if row
// r + 1 turns out to hold such a sample. `save`, when given, receives row
// r + 1 on the way but its last pixel, which the filter never reads.
// Returns whether a filtered sample of row r + 1 but its last pixel is
// above kNarrowTop.
template <typename Sample>
using SharpenRowFunction = bool (*)(const Sample* const rows[5], Sample* save, Sample* out, int32_t width,
                                    int32_t strength, bool narrow, int32_t top, Brighten brighten);
// Copies `samples` samples of a source row and says whether a filtered one
// is above kNarrowTop, in one read of the row.
template <typename Sample>
using SharpenCopyFunction = bool (*)(Sample* to, const Sample* from, int32_t samples);
// The two for a pixel layout on one path; null members where it has none.
template <typename Sample>
struct SharpenRowKernels {
  SharpenRowFunction<Sample> sharpen = nullptr;
  SharpenCopyFunction<Sample> copy = nullptr;
};

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kStrengthScale = 10;

// Samples per pass: the passes' loops have a fixed length the compiler can
// vectorise; the rest of a row takes a shorter pass. A multiple of 3 and 4,
// so every pass starts at a pixel's first channel.
constexpr int32_t kChunk = 480;
// Samples in a block of a loop: whole pixels of 1 or 4 samples, so the
// compiler knows each sample's channel.
constexpr int kBlock = 16;

// Any sample and strength: sums and products in 32 bits.
struct WideLanes {
  using Sum = int32_t;
  int32_t strength;
  ZINTOR_ALWAYS_INLINE int32_t Sharp(int32_t v, int32_t blur, int32_t top) const {
    return std::clamp(v + strength * (v - blur) / kStrengthScale, 0, top);
  }
};

// 16-bit lanes, twice as many per vector: exact while every sample of the
// rows is at most kNarrowTop (a block of 16 sums to 16 bits) and the
// strength is 0 .. kNarrowMaxStrength.
constexpr int32_t kNarrowTop = 0xFFFF / 16;
constexpr int32_t kNarrowStrengthShift = 11;
constexpr int32_t kNarrowMaxStrength = 0xFFFF >> kNarrowStrengthShift;

ZINTOR_ALWAYS_INLINE uint16_t MulHigh(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>((uint32_t{a} * b) >> 16);
}

struct NarrowLanes {
  using Sum = uint16_t;
  uint16_t strength;  // << kNarrowStrengthShift

  explicit NarrowLanes(int32_t s) : strength(static_cast<uint16_t>(s << kNarrowStrengthShift)) {}
  // trunc(s x d / 10) as floor(floor(s x |d| / 2) / 5) with the sign of d:
  // the high half of (|d| << 4) x (s << 11) is floor(s x |d| / 2), and |d|
  // <= kNarrowTop keeps |d| << 4 in 16 bits. The compiler divides by 5 with
  // a high multiply too.
  ZINTOR_ALWAYS_INLINE uint16_t Sharp(uint16_t v, uint16_t blur, uint16_t top) const {
    const auto d = static_cast<int16_t>(v - blur);
    const auto magnitude = static_cast<uint16_t>(d < 0 ? -d : d);
    const uint16_t half = MulHigh(static_cast<uint16_t>(magnitude << 4), strength);
    const auto tenths = static_cast<uint16_t>(half / 5);
    const auto sharp = static_cast<int16_t>(d < 0 ? v - tenths : v + tenths);
    const auto low = static_cast<uint16_t>(sharp < 0 ? 0 : sharp);  // std::min and max here stop the vectoriser
    return low < top ? low : top;
  }
};

// Whether a source row holds a filtered sample above kNarrowTop (one of its
// bits above those of kNarrowTop, which is 2^12 - 1), copying it to `to`
// on the way when asked. The row starts at a pixel's first channel.
template <typename Sample, int kChannels, int kStep, bool kCopy = false>
bool FindWideSample(Sample* to, const Sample* row, int32_t samples) {
  if constexpr (sizeof(Sample) == 1) {
    if constexpr (kCopy) std::copy(row, row + samples, to);
    return false;
  } else {
    static_assert(kChannels == kStep || kBlock % kStep == 0);
    Sample lanes[kBlock] = {};
    int32_t i = 0;
    for (; i + kBlock <= samples; i += kBlock)
      for (int k = 0; k < kBlock; ++k) {
        if constexpr (kCopy) to[i + k] = row[i + k];
        lanes[k] |= row[i + k];
      }
    for (; i < samples; ++i) {
      if constexpr (kCopy) to[i] = row[i];
      lanes[i % kBlock] |= row[i];
    }
    Sample any = 0;
    for (int k = 0; k < kBlock; ++k) any |= k % kStep < kChannels ? lanes[k] : Sample{0};
    return (any & ~kNarrowTop) != 0;
  }
}

template <typename Sample, int kChannels, int kStep>
bool HasWideSample(const Sample* row, int32_t samples) {
  return FindWideSample<Sample, kChannels, kStep>(nullptr, row, samples);
}

template <typename Sample, int kChannels, int kStep>
bool CopyFindingWide(Sample* to, const Sample* row, int32_t samples) {
  return FindWideSample<Sample, kChannels, kStep, true>(to, row, samples);
}

// Samples [lo, lo + n) of one row, any channel: the block sum is the sum of
// four column sums, kStep samples apart. Samples of channels past kChannels
// keep the output's value. The samples of row r + 1 it reads, [lo - 2 x
// kStep, lo + n + kStep), go to `save` when kSave; returns whether a
// filtered one of them is above kNarrowTop. Lanes with a vector pass of
// their own (Lanes::Span, for spans of at least Lanes::kVectorSamples) take
// it.
template <class Lanes, typename Sample, int kChannels, int kStep, bool kBrighten, bool kSave, int32_t kFixed = 0>
bool SharpenSpan(const Sample* const rows[5], Sample* save, Sample* out, int32_t lo, int32_t span, Lanes lanes,
                 int32_t top, Brighten brighten) {
  using Sum = typename Lanes::Sum;
  const int32_t n = kFixed ? kFixed : span;
  if constexpr (requires { Lanes::kVectorSamples; }) {
    if (n >= Lanes::kVectorSamples)
      return Lanes::template Span<Sample, kChannels, kStep, kBrighten, kSave>(rows, save, out, lo, n, lanes, top,
                                                                             brighten);
  }
  const int32_t base = lo - 2 * kStep;
  // Row r + 1 first, in one read; the column sums then find it in the cache.
  const bool wide =
      FindWideSample<Sample, kChannels, kStep, kSave>(kSave ? save + base : nullptr, rows[3] + base, n + 3 * kStep);
  Sum columns[kChunk + 3 * kStep];
  const auto column = [&](int32_t j) {
    return static_cast<Sum>(Sum{rows[0][base + j]} + rows[1][base + j] + rows[2][base + j] + rows[3][base + j]);
  };
  for (int32_t j = 0; j < n; ++j) columns[j] = column(j);
  for (int32_t j = n; j < n + 3 * kStep; ++j) columns[j] = column(j);
  const Sample* centre = rows[2] + lo;
  const auto lanesTop = static_cast<Sum>(top);
  Sample result[kChunk];
  for (int32_t j = 0; j < n; ++j) {
    const auto blur = static_cast<Sum>(
        static_cast<Sum>(columns[j] + columns[j + kStep] + columns[j + 2 * kStep] + columns[j + 3 * kStep]) >> 4);
    const int32_t sharp = lanes.Sharp(centre[j], blur, lanesTop);
    result[j] = static_cast<Sample>(kBrighten ? brighten(sharp, top) : sharp);
  }
  Sample* to = out + lo;
  if constexpr (kChannels == kStep) {
    for (int32_t j = 0; j < n; ++j) to[j] = result[j];
  } else {
    // In blocks whose channel of each sample the compiler knows.
    int32_t j = 0;
    for (; j + kBlock <= n; j += kBlock)
      for (int k = 0; k < kBlock; ++k) to[j + k] = k % kStep < kChannels ? result[j + k] : to[j + k];
    for (; j < n; ++j) to[j] = j % kStep < kChannels ? result[j] : to[j];
  }
  return wide;
}

// Samples [lo, hi) of a row brightened as they are, the fourth channel left.
template <typename Sample, int kChannels, int kStep>
void BrightenSpan(Sample* row, int32_t lo, int32_t hi, int32_t top, Brighten brighten) {
  for (int32_t i = lo; i < hi; i += kStep)
    for (int ch = 0; ch < kChannels; ++ch) row[i + ch] = static_cast<Sample>(brighten(row[i + ch], top));
}

// The filtered samples of a row, between its two outermost columns each
// side; the spans read row r + 1 over [0, width - 1) pixels.
template <class Lanes, typename Sample, int kChannels, int kStep, bool kBrighten, bool kSave>
bool SharpenInterior(const Sample* const rows[5], Sample* save, Sample* out, int32_t width, Lanes lanes,
                     int32_t top, Brighten brighten) {
  const int32_t begin = kMargin * kStep, finish = (width - kMargin) * kStep;
  bool wide = false;
  int32_t lo = begin;
  for (; lo + kChunk <= finish; lo += kChunk)
    wide |= SharpenSpan<Lanes, Sample, kChannels, kStep, kBrighten, kSave, kChunk>(rows, save, out, lo, kChunk,
                                                                                   lanes, top, brighten);
  if (lo < finish) {
    // A vector pass over the rest starts early enough to fill its vectors,
    // doing some samples again.
    if constexpr (requires { Lanes::kVectorSamples; })
      lo = std::max(begin, std::min(lo, finish - Lanes::kVectorSamples));
    wide |= SharpenSpan<Lanes, Sample, kChannels, kStep, kBrighten, kSave>(rows, save, out, lo, finish - lo, lanes,
                                                                           top, brighten);
  }
  return wide;
}

// The row in `Narrow` lanes where they may do, else (or when row r + 1
// proves them wrong, its samples saved already) in 32-bit lanes; then the
// brightness of the outermost columns.
template <typename Sample, int kChannels, int kStep, class Narrow, bool kBrighten, bool kSave>
bool SharpenRow(const Sample* const rows[5], Sample* save, Sample* out, int32_t width, int32_t strength,
                bool narrow, int32_t top, Brighten brighten) {
  bool wide;
  if (narrow) {
    wide = SharpenInterior<Narrow, Sample, kChannels, kStep, kBrighten, kSave>(rows, save, out, width,
                                                                               Narrow(strength), top, brighten);
    if (wide)
      SharpenInterior<WideLanes, Sample, kChannels, kStep, kBrighten, false>(rows, nullptr, out, width,
                                                                             WideLanes{strength}, top, brighten);
  } else {
    wide = SharpenInterior<WideLanes, Sample, kChannels, kStep, kBrighten, kSave>(rows, save, out, width,
                                                                                  WideLanes{strength}, top, brighten);
  }
  if constexpr (kBrighten) {
    BrightenSpan<Sample, kChannels, kStep>(out, 0, kMargin * kStep, top, brighten);
    BrightenSpan<Sample, kChannels, kStep>(out, (width - kMargin) * kStep, width * kStep, top, brighten);
  }
  return wide;
}

template <typename Sample, int kChannels, int kStep, class Narrow = NarrowLanes>
bool SharpenOneRow(const Sample* const rows[5], Sample* save, Sample* out, int32_t width, int32_t strength,
                   bool narrow, int32_t top, Brighten brighten) {
  const auto row = brighten.on ? (save ? SharpenRow<Sample, kChannels, kStep, Narrow, true, true>
                                       : SharpenRow<Sample, kChannels, kStep, Narrow, true, false>)
                               : (save ? SharpenRow<Sample, kChannels, kStep, Narrow, false, true>
                                       : SharpenRow<Sample, kChannels, kStep, Narrow, false, false>);
  return row(rows, save, out, width, strength, narrow, top, brighten);
}

// The source rows r - 2 .. r + 1 of interior rows r taken in rising order,
// and which of them hold a sample too large for NarrowLanes: the rows a
// band starts with are checked here, each row after them by the
// sharpening of the row above it, which reads it anyway.
template <typename Sample, int kChannels, int kStep>
class SourceWindow {
 public:
  explicit SourceWindow(const PixelOpArgs& a) : a_(a) {}

  void MoveTo(int32_t r) {
    r_ = r;
    for (int i = 0; i < 4; ++i) rows_[i] = SourceSamples<Sample>(a_, r - 2 + i);
    rows_[4] = r + 2 < a_.Height() ? SourceSamples<Sample>(a_, r + 2) : rows_[3];
    for (int32_t s = std::max(checked_, r - 2); s <= r; ++s)
      wide_[s & 3] = HasWideSample<Sample, kChannels, kStep>(SourceSamples<Sample>(a_, s), a_.Width() * kStep);
    checked_ = std::max(checked_, r + 1);
  }
  const Sample* const* Rows() const { return rows_; }
  // Rows r - 2 .. r; row r + 1 is not known yet.
  bool Wide() const { return wide_[(r_ - 2) & 3] || wide_[(r_ - 1) & 3] || wide_[r_ & 3]; }
  // What the sharpening of row r found of row r + 1.
  void Below(bool wide) {
    wide_[(r_ + 1) & 3] = wide;
    checked_ = r_ + 2;
  }

 private:
  const PixelOpArgs& a_;
  const Sample* rows_[5] = {};
  bool wide_[4] = {};
  int32_t r_ = 0;
  int32_t checked_ = INT32_MIN;
};

template <typename Sample, int kChannels, int kStep, class Narrow = NarrowLanes>
void SharpenRows(const PixelOpArgs& a, int32_t strength, int32_t top, Brighten brighten, int32_t first,
                 int32_t end) {
  const int32_t width = a.Width(), height = a.Height();
  const bool filtered = width > 2 * kMargin && height > 2 * kMargin;
  const bool narrowStrength = strength >= 0 && strength <= kNarrowMaxStrength;
  SourceWindow<Sample, kChannels, kStep> window(a);
  for (int32_t r = first; r < end; ++r) {
    Sample* out = DestinationSamples<Sample>(a, r);
    if (!filtered || r < kMargin || r >= height - kMargin) {
      if (brighten.on) BrightenSpan<Sample, kChannels, kStep>(out, 0, width * kStep, top, brighten);
      continue;
    }
    window.MoveTo(r);
    window.Below(SharpenOneRow<Sample, kChannels, kStep, Narrow>(window.Rows(), nullptr, out, width, strength,
                                                                 narrowStrength && !window.Wide(), top, brighten));
  }
}

// SharpenRows with `Narrow` lanes for a pixel layout.
template <typename Sample, class Narrow>
SharpenRowsFunction<Sample> SharpenRowsWith(int32_t channels, int32_t step) {
  if (channels == 1) return SharpenRows<Sample, 1, 1, Narrow>;
  return step == 4 ? SharpenRows<Sample, 3, 4, Narrow> : SharpenRows<Sample, 3, 3, Narrow>;
}

template <typename Sample, int kChannels, int kStep, class Narrow>
SharpenRowKernels<Sample> RowKernels() {
  return {SharpenOneRow<Sample, kChannels, kStep, Narrow>, CopyFindingWide<Sample, kChannels, kStep>};
}

// SharpenOneRow with `Narrow` lanes, and the copy, for a pixel layout.
template <typename Sample, class Narrow>
SharpenRowKernels<Sample> SharpenRowWith(int32_t channels, int32_t step) {
  if (channels == 1) return RowKernels<Sample, 1, 1, Narrow>();
  return step == 4 ? RowKernels<Sample, 3, 4, Narrow>() : RowKernels<Sample, 3, 3, Narrow>();
}

}  // namespace

// The AVX2 build of SharpenRows, null where there is none.
SharpenRowsFunction<uint8_t> SharpenRowsAvx2(const uint8_t*, int32_t channels, int32_t step);
SharpenRowsFunction<uint16_t> SharpenRowsAvx2(const uint16_t*, int32_t channels, int32_t step);
SharpenRowKernels<uint8_t> SharpenRowAvx2(const uint8_t*, int32_t channels, int32_t step);
SharpenRowKernels<uint16_t> SharpenRowAvx2(const uint16_t*, int32_t channels, int32_t step);
// The AVX-512 build, null where there is none.
SharpenRowsFunction<uint8_t> SharpenRowsAvx512(const uint8_t*, int32_t channels, int32_t step);
SharpenRowsFunction<uint16_t> SharpenRowsAvx512(const uint16_t*, int32_t channels, int32_t step);
SharpenRowKernels<uint8_t> SharpenRowAvx512(const uint8_t*, int32_t channels, int32_t step);
SharpenRowKernels<uint16_t> SharpenRowAvx512(const uint16_t*, int32_t channels, int32_t step);
