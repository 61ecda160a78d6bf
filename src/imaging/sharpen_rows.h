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
  ZINTOR_ALWAYS_INLINE int32_t operator()(int32_t v, int32_t top) const {
    return std::min(static_cast<int32_t>(static_cast<float>(v) * factor), top);
  }
};

// Rows [first, end) of the filter with `kStep` samples per pixel, the first
// `kChannels` of them filtered. When `brighten` is on, every output sample
// then takes the brightness, the edge rows and columns included (those rows
// lie in [first, end) too then).
template <typename Sample>
using SharpenRowsFunction = void (*)(const PixelOpArgs&, int32_t strength, int32_t top, Brighten brighten,
                                     int32_t first, int32_t end);

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kStrengthScale = 10;

// Samples per pass: the passes' loops have a fixed length the compiler can
// vectorise; the rest of a row takes a shorter pass. A multiple of 3 and 4,
// so every pass starts at a pixel's first channel.
constexpr int32_t kChunk = 480;

// Samples [lo, lo + n) of one row, any channel: the block sum is the sum of
// four column sums, kStep samples apart.
template <typename Sample, int kChannels, int kStep, bool kBrighten, int32_t kFixed = 0>
void SharpenSpan(const Sample* const rows[4], const Sample* centre, Sample* out, int32_t lo, int32_t span,
                 int32_t strength, int32_t top, Brighten brighten) {
  const int32_t n = kFixed ? kFixed : span;
  int32_t columns[kChunk + 3 * kStep];
  const int32_t base = lo - 2 * kStep;
  const auto column = [&](int32_t j) {
    return int32_t{rows[0][base + j]} + rows[1][base + j] + rows[2][base + j] + rows[3][base + j];
  };
  for (int32_t j = 0; j < n; ++j) columns[j] = column(j);
  for (int32_t j = n; j < n + 3 * kStep; ++j) columns[j] = column(j);
  int32_t result[kChunk];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t blur = (columns[j] + columns[j + kStep] + columns[j + 2 * kStep] + columns[j + 3 * kStep]) >> 4;
    const int32_t v = centre[lo + j];
    const int32_t sharp = std::clamp(v + strength * (v - blur) / kStrengthScale, 0, top);
    result[j] = kBrighten ? brighten(sharp, top) : sharp;
  }
  const auto store = [&](int32_t j) { out[lo + j] = static_cast<Sample>(result[j]); };
  if constexpr (kChannels == kStep) {
    for (int32_t j = 0; j < n; ++j) store(j);
  } else {
    for (int32_t j = 0; j < n; j += kStep)
      for (int ch = 0; ch < kChannels; ++ch) store(j + ch);
  }
}

// Samples [lo, hi) of a row brightened as they are, the fourth channel left.
template <typename Sample, int kChannels, int kStep>
void BrightenSpan(Sample* row, int32_t lo, int32_t hi, int32_t top, Brighten brighten) {
  for (int32_t i = lo; i < hi; i += kStep)
    for (int ch = 0; ch < kChannels; ++ch) row[i + ch] = static_cast<Sample>(brighten(row[i + ch], top));
}

template <typename Sample, int kChannels, int kStep, bool kBrighten>
void SharpenRow(const Sample* const rows[4], Sample* out, int32_t width, int32_t strength, int32_t top,
                Brighten brighten) {
  const int32_t begin = kMargin * kStep, finish = (width - kMargin) * kStep;
  int32_t lo = begin;
  for (; lo + kChunk <= finish; lo += kChunk)
    SharpenSpan<Sample, kChannels, kStep, kBrighten, kChunk>(rows, rows[2], out, lo, kChunk, strength, top, brighten);
  if (lo < finish)
    SharpenSpan<Sample, kChannels, kStep, kBrighten>(rows, rows[2], out, lo, finish - lo, strength, top, brighten);
  if constexpr (kBrighten) {
    BrightenSpan<Sample, kChannels, kStep>(out, 0, begin, top, brighten);
    BrightenSpan<Sample, kChannels, kStep>(out, finish, width * kStep, top, brighten);
  }
}

template <typename Sample, int kChannels, int kStep>
void SharpenRows(const PixelOpArgs& a, int32_t strength, int32_t top, Brighten brighten, int32_t first,
                 int32_t end) {
  const int32_t width = a.Width(), height = a.Height();
  const bool filtered = width > 2 * kMargin && height > 2 * kMargin;
  for (int32_t r = first; r < end; ++r) {
    Sample* out = DestinationSamples<Sample>(a, r);
    if (!filtered || r < kMargin || r >= height - kMargin) {
      if (brighten.on) BrightenSpan<Sample, kChannels, kStep>(out, 0, width * kStep, top, brighten);
      continue;
    }
    const Sample* rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = SourceSamples<Sample>(a, r - 2 + i);
    if (brighten.on)
      SharpenRow<Sample, kChannels, kStep, true>(rows, out, width, strength, top, brighten);
    else
      SharpenRow<Sample, kChannels, kStep, false>(rows, out, width, strength, top, brighten);
  }
}

}  // namespace

// The AVX2 build of SharpenRows, null where there is none.
SharpenRowsFunction<uint8_t> SharpenRowsAvx2(const uint8_t*, int32_t channels, int32_t step);
SharpenRowsFunction<uint16_t> SharpenRowsAvx2(const uint16_t*, int32_t channels, int32_t step);
