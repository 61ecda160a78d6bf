// Pair-group kernels of the demosaic, written once for any vector width:
// `Lanes` gives the vector type, its lane arithmetic and the whole-vector
// moves (demosaic_rows.h for SSE2, demosaic_avx2.cpp for AVX2,
// demosaic_avx512.cpp for AVX-512). A translation unit built for wider
// vectors includes this header after selecting its target, so that these
// templates compile for it.
#pragma once

#include <cstdint>

#include "imaging/demosaic_rows.h"

#ifdef ZINTOR_DEMOSAIC_SSE2
namespace demosaic_simd {

template <class Lanes>
struct PixelPairs {
  typename Lanes::Vec blueEven, blueOdd, greenEven, greenOdd, redEven, redOdd;
};

// Lanes of a row loaded `shift` pairs from pair k.
template <class Lanes>
ZINTOR_ALWAYS_INLINE typename Lanes::Vec RowAt(const typename Lanes::Sample* row, int32_t k, int32_t shift) {
  return Lanes::LoadAt(row + 2 * (k + shift));
}

// 3 x near + far at one pair shift, for the samples of one column parity.
template <class Lanes, int kParity>
ZINTOR_ALWAYS_INLINE typename Lanes::Vec Vertical(const typename Lanes::Sample* nearRow,
                                                  const typename Lanes::Sample* farRow, int32_t k, int32_t shift) {
  const auto n = RowAt<Lanes>(nearRow, k, shift), f = RowAt<Lanes>(farRow, k, shift);
  if constexpr (kParity == 0)
    return Lanes::Add(Lanes::Times3(Lanes::Even(n)), Lanes::Even(f));
  else
    return Lanes::Add(Lanes::Times3(Lanes::Odd(n)), Lanes::Odd(f));
}

// Horizontal step of one colour from its vertical sums at pair shifts -1,
// 0, +1: an even output column takes 3 x its block's sample + the one two
// columns beyond, an odd one likewise on its side.
template <class Lanes, int kParity, class Vec = typename Lanes::Vec>
ZINTOR_ALWAYS_INLINE void Horizontal(Vec left, Vec here, Vec right, Vec& even, Vec& odd) {
  if constexpr (kParity == 0) {
    const Vec centre = Lanes::Times3(here);
    even = Lanes::Add(centre, left);
    odd = Lanes::Add(centre, right);
  } else {
    even = Lanes::Add(Lanes::Times3(left), here);
    odd = Lanes::Add(Lanes::Times3(here), left);
  }
}

// Vertical sums of both colours for one group at one pair shift.
template <class Lanes>
struct GroupSums {
  typename Lanes::Vec red, blue;
};

template <class Lanes, int kRedCol>
ZINTOR_ALWAYS_INLINE GroupSums<Lanes> SumsAt(const DemosaicRows<typename Lanes::Sample>& rows,
                                                           int32_t k, int32_t shift) {
  return {Vertical<Lanes, kRedCol>(rows.redNear, rows.redFar, k, shift),
          Vertical<Lanes, 1 - kRedCol>(rows.blueNear, rows.blueFar, k, shift)};
}

template <class Lanes, int kRedCol, class Vec = typename Lanes::Vec>
ZINTOR_ALWAYS_INLINE PixelPairs<Lanes> FinishPairs(const DemosaicRows<typename Lanes::Sample>& rows, int32_t k,
                                                   const GroupSums<Lanes>& left, const GroupSums<Lanes>& here,
                                                   const GroupSums<Lanes>& right, Vec mRed, Vec mBlue) {
  PixelPairs<Lanes> p;
  const Vec x = Lanes::Even(RowAt<Lanes>(rows.greenEven, k, 0));
  p.greenEven = Lanes::Half(Lanes::Add(x, Lanes::Odd(RowAt<Lanes>(rows.greenOdd, k, -1))));
  p.greenOdd = Lanes::Half(Lanes::Add(x, Lanes::Odd(RowAt<Lanes>(rows.greenOdd, k, 0))));
  Vec e, o;
  Horizontal<Lanes, kRedCol>(left.red, here.red, right.red, e, o);
  p.redEven = Lanes::Scale(e, mRed), p.redOdd = Lanes::Scale(o, mRed);
  Horizontal<Lanes, 1 - kRedCol>(left.blue, here.blue, right.blue, e, o);
  p.blueEven = Lanes::Scale(e, mBlue), p.blueOdd = Lanes::Scale(o, mBlue);
  return p;
}

// One group on its own (sums at the shifts the colours need that are not
// used are dropped by the compiler).
template <class Lanes, int kRedCol, class Vec = typename Lanes::Vec>
ZINTOR_ALWAYS_INLINE PixelPairs<Lanes> ComputePairs(const DemosaicRows<typename Lanes::Sample>& rows, int32_t k,
                                                    Vec mRed, Vec mBlue) {
  return FinishPairs<Lanes, kRedCol>(rows, k, SumsAt<Lanes, kRedCol>(rows, k, -1), SumsAt<Lanes, kRedCol>(rows, k, 0),
                                     SumsAt<Lanes, kRedCol>(rows, k, 1), mRed, mBlue);
}

// First pair a vector group may not start at. A group reads samples up to
// one pair beyond its own, and the 24/48-bit stores spill into the pixel after
// it, which must be an interior one that the scalar end of the row rewrites.
template <class Lanes>
ZINTOR_ALWAYS_INLINE int32_t VectorPairLimit(int32_t width) {
  const int32_t room = width - 3 - 2 * Lanes::kPairs;
  return room >= 0 ? room / 2 + 1 : 0;
}

// Calls group(k) for the starts of the groups of pairs from kBegin; returns
// the first pair no group covered. The last group starts early enough to end
// where the vector loop must, so it may overlap the one before: groups must
// write the same result for a pair every time.
template <class Lanes, class Group>
ZINTOR_ALWAYS_INLINE int32_t ForEachPairGroup(int32_t kBegin, int32_t width, Group&& group) {
  const int32_t limit = VectorPairLimit<Lanes>(width);
  if (kBegin >= limit) return kBegin;
  int32_t k = kBegin;
  for (; k < limit; k += Lanes::kPairs) group(k);
  if (k - Lanes::kPairs < limit - 1) group(limit - 1);
  return limit - 1 + Lanes::kPairs;
}

// The groups of a whole row, as ForEachPairGroup: each group's sums at
// shift 0 serve the groups beside it as their sums at shifts +1 and -1, so
// a group computes one set of sums instead of three. With kStream past
// kBegin (at most one group on), a group of its own at kBegin comes first
// and the run of groups starts at kStream.
template <class Lanes, int kRedCol, class Sink>
ZINTOR_ALWAYS_INLINE int32_t ForEachRowGroup(const DemosaicRows<typename Lanes::Sample>& rows, int32_t kBegin,
                                             int32_t width, uint32_t red, uint32_t blue, Sink&& sink,
                                             int32_t kStream = 0) {
  using Vec = typename Lanes::Vec;
  using Sums = GroupSums<Lanes>;
  constexpr int32_t kStep = Lanes::kPairs;
  const Vec mRed = Lanes::Gain(red), mBlue = Lanes::Gain(blue);
  const int32_t limit = VectorPairLimit<Lanes>(width);
  if (kBegin >= limit) return kBegin;
  int32_t k = kBegin;
  if (kStream > kBegin && kStream + kStep < limit) {
    sink(kBegin, ComputePairs<Lanes, kRedCol>(rows, kBegin, mRed, mBlue));
    k = kStream;
  }
  if (k + kStep < limit) {
    Sums left = SumsAt<Lanes, kRedCol>(rows, k, -1), here = SumsAt<Lanes, kRedCol>(rows, k, 0);
    for (; k + kStep < limit; k += kStep) {
      const Sums next = SumsAt<Lanes, kRedCol>(rows, k + kStep, 0);
      const Sums right{Lanes::ShiftedRight(here.red, next.red), Lanes::ShiftedRight(here.blue, next.blue)};
      sink(k, FinishPairs<Lanes, kRedCol>(rows, k, left, here, right, mRed, mBlue));
      left = Sums{Lanes::ShiftedLeft(next.red, here.red), Lanes::ShiftedLeft(next.blue, here.blue)};
      here = next;
    }
  }
  for (; k < limit; k += kStep) sink(k, ComputePairs<Lanes, kRedCol>(rows, k, mRed, mBlue));
  if (k - kStep < limit - 1) sink(limit - 1, ComputePairs<Lanes, kRedCol>(rows, limit - 1, mRed, mBlue));
  return limit - 1 + kStep;
}

// 24 and 48-bit: the pairs' B, G, R join into three lanes and interleave
// into four vectors of twelve bytes each, written twelve bytes apart; each
// store spills into the next pixel, which the next store rewrites.
template <class Lanes>
ZINTOR_ALWAYS_INLINE void StoreThreeChannels(uint8_t* out, const PixelPairs<Lanes>& p) {
  const __m128i w0 = Lanes::Join(p.blueEven, p.greenEven);
  const __m128i w1 = Lanes::Join(p.redEven, p.blueOdd);
  const __m128i w2 = Lanes::Join(p.greenOdd, p.redOdd);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo01 = Lanes::UnpackLow(w0, w1), lo2 = Lanes::UnpackLow(w2, zero);
  const __m128i hi01 = Lanes::UnpackHigh(w0, w1), hi2 = Lanes::UnpackHigh(w2, zero);
  Lanes::StoreTwelve(out, Lanes::UnpackLowWide(lo01, lo2));
  Lanes::StoreTwelve(out + 12, Lanes::UnpackHighWide(lo01, lo2));
  Lanes::StoreTwelve(out + 24, Lanes::UnpackLowWide(hi01, hi2));
  Lanes::StoreTwelve(out + 36, Lanes::UnpackHighWide(hi01, hi2));
}

// 32 and 64-bit: B, G, R of each pixel beside the fourth channel already in
// the image, which the stores keep.
template <class Lanes>
ZINTOR_ALWAYS_INLINE void StoreFourChannels(uint8_t* out, const PixelPairs<Lanes>& p) {
  const __m128i bgEven = Lanes::Join(p.blueEven, p.greenEven), bgOdd = Lanes::Join(p.blueOdd, p.greenOdd);
  const __m128i keep = Lanes::FourthChannel();
  const __m128i even[2] = {Lanes::UnpackLow(bgEven, p.redEven), Lanes::UnpackHigh(bgEven, p.redEven)};
  const __m128i odd[2] = {Lanes::UnpackLow(bgOdd, p.redOdd), Lanes::UnpackHigh(bgOdd, p.redOdd)};
  for (int i = 0; i < 2; ++i) {
    uint8_t* at = out + 32 * i;
    Store(at, _mm_or_si128(Lanes::UnpackLowWide(even[i], odd[i]), _mm_and_si128(Load(at), keep)));
    Store(at + 16, _mm_or_si128(Lanes::UnpackHighWide(even[i], odd[i]), _mm_and_si128(Load(at + 16), keep)));
  }
}

// A group's pixels into a row of kOutBytes per pixel. Wider lanes store
// their two 128-bit halves one after the other, through the 128-bit
// interleave of `Lanes::Narrow`.
template <class Lanes, int kOutBytes>
ZINTOR_ALWAYS_INLINE void StorePairs(uint8_t* out, const PixelPairs<Lanes>& p) {
  if constexpr (requires { Lanes::template StoreChannels<kOutBytes>(out, p); }) {
    Lanes::template StoreChannels<kOutBytes>(out, p);  // lanes with two-source permutes place every depth
  } else if constexpr (kOutBytes == 3 * sizeof(typename Lanes::Sample) && requires { Lanes::StorePacked(out, p); }) {
    Lanes::StorePacked(out, p);  // lanes with a byte shuffle pack B, G, R directly
  } else if constexpr (Lanes::kHalves == 1) {
    if constexpr (kOutBytes == 3 * sizeof(typename Lanes::Sample))
      StoreThreeChannels<Lanes>(out, p);
    else
      StoreFourChannels<Lanes>(out, p);
  } else {
    using Narrow = typename Lanes::Narrow;
    StorePairs<Narrow, kOutBytes>(out, Lanes::template HalfOf<0>(p));
    StorePairs<Narrow, kOutBytes>(out + 2 * Narrow::kPairs * kOutBytes, Lanes::template HalfOf<1>(p));
  }
}

}  // namespace demosaic_simd
#endif
