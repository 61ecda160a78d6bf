// The interior part of one demosaic output row, for any vector width. The
// AVX2 and AVX-512 translation units include this after selecting their
// target; the rest of the library includes it as it is.
#pragma once

#include <cstdint>
#include <type_traits>

#include "imaging/demosaic_groups.h"
#include "imaging/pixel_op.h"

struct DemosaicGains {
  uint32_t red;
  uint32_t blue;
};

// Border rows and columns: the two outermost on each side.
inline constexpr int32_t kDemosaicBorder = 2;

using DemosaicRowFunction = void (*)(const PixelOpArgs&, int32_t, const BayerLayout&, DemosaicGains);

// Plain samples, no vectors: the scalar path.
template <typename SampleType>
struct ScalarLanes {
  using Sample = SampleType;
};

// For lanes whose stores are whole lines: the first pair from kBegin, at
// most one group on, whose output starts a line, or kBegin where none does.
template <class Lanes, int kOutBytes>
int32_t LinePair(const uint8_t* out, int32_t kBegin) {
  const auto address = reinterpret_cast<uintptr_t>(out);
  for (int32_t k = kBegin; k <= kBegin + Lanes::kPairs; ++k)
    if ((address + 2 * static_cast<uintptr_t>(k) * kOutBytes) % Lanes::kStoreLine == 0) return k;
  return kBegin;
}

// Columns 2 .. width-3 of output row r: vector groups, then the scalar end.
// Border rows read their outside rows from four rows further inside.
template <class Lanes, int kRedCol, int kOutBytes>
ZINTOR_FLATTEN void DemosaicRowMiddle(const PixelOpArgs& a, int32_t r, const BayerLayout& layout,
                                      DemosaicGains gains) {
  using Sample = typename Lanes::Sample;
  constexpr uint32_t kMax = sizeof(Sample) == 1 ? 0xFFu : 0xFFFFu;
  const DemosaicRows<Sample> rows(a.SrcOrigin(), a.srcStride, a.Height(), r, layout);
  uint8_t* out = a.DstRow(r);
  int32_t c = kDemosaicBorder;
#ifdef ZINTOR_DEMOSAIC_SSE2
  if constexpr (!std::is_same_v<Lanes, ScalarLanes<Sample>>) {
    // Gains too large for the vector lanes (only from a stored settings
    // file) take the scalar path for the whole frame.
    if (Lanes::GainFits(gains.red) && Lanes::GainFits(gains.blue)) {
      constexpr int32_t kBegin = kDemosaicBorder / 2;
      int32_t stream = kBegin;
      if constexpr (requires { Lanes::kStoreLine; }) stream = LinePair<Lanes, kOutBytes>(out, kBegin);
      const int32_t k = demosaic_simd::ForEachRowGroup<Lanes, kRedCol>(
          rows, kBegin, a.Width(), gains.red, gains.blue,
          [out](int32_t pair, const demosaic_simd::PixelPairs<Lanes>& p) {
            demosaic_simd::StorePairs<Lanes, kOutBytes>(out + 2 * pair * kOutBytes, p);
          },
          stream);
      c = 2 * k;
    }
  }
#endif
  DemosaicRowScalar(rows, c, a.Width() - kDemosaicBorder, layout, gains.red, gains.blue, kMax, out, kOutBytes);
}

// The row function of a layout and output depth for one kind of lanes.
template <class Lanes>
DemosaicRowFunction DemosaicRowFor(int32_t redColParity, int32_t outBytes) {
  constexpr int kThree = 3 * sizeof(typename Lanes::Sample), kFour = 4 * sizeof(typename Lanes::Sample);
  if (redColParity == 0)
    return outBytes == kThree ? DemosaicRowMiddle<Lanes, 0, kThree> : DemosaicRowMiddle<Lanes, 0, kFour>;
  return outBytes == kThree ? DemosaicRowMiddle<Lanes, 1, kThree> : DemosaicRowMiddle<Lanes, 1, kFour>;
}

// The AVX2 row functions (demosaic_avx2.cpp), null where the build has none.
DemosaicRowFunction DemosaicRowAvx2(int32_t sampleBytes, int32_t redColParity, int32_t outBytes);
// The AVX-512 row functions (demosaic_avx512.cpp), null where the build has none.
DemosaicRowFunction DemosaicRowAvx512(int32_t sampleBytes, int32_t redColParity, int32_t outBytes);
