// Row kernels of the demosaic, shared by the demosaic passes and the colour
// estimate of the hot-pixel filter.
//
// Output pixels are taken in pairs (even column 2k, odd column 2k + 1). A raw
// row loaded at pair k splits into its even and odd samples, so every
// neighbour the formulas need is a lane-wise operation on rows loaded one
// pair to the left or right: no per-pixel phase decisions remain.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/bayer.h"

// The vector kernels use SSE2, which every x86-64 processor has; elsewhere,
// or with ZINTOR_NO_SIMD, the scalar kernels do all the work.
#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)) && !defined(ZINTOR_NO_SIMD)
#include <emmintrin.h>
#define ZINTOR_DEMOSAIC_SSE2 1
#endif

// The rows an interior output row reads: the two rows of its 2 x 2 blocks
// (`greenEven` holds green at even columns, `greenOdd` at odd ones) and, per
// colour, the block row holding it and the row two further out.
template <typename Sample>
struct DemosaicRows {
  const Sample* window[4];  // rows r-2 .. r+1
  int32_t redRow;           // window index of the block's red row (1 or 2)
  const Sample* greenEven;
  const Sample* greenOdd;
  const Sample* redNear;
  const Sample* redFar;
  const Sample* blueNear;
  const Sample* blueFar;

  // Rows outside the frame (height rows) are replaced as the border pass does.
  DemosaicRows(const uint8_t* frame, int32_t stride, int32_t height, int32_t r, const BayerLayout& layout) {
    for (int i = 0; i < 4; ++i)
      window[i] = reinterpret_cast<const Sample*>(frame + BorderPosition(r - 2 + i, height) * stride);
    redRow = NearIndex(r, layout.redRowParity);
    const int32_t farRow = redRow == 1 ? 3 : 0;
    redNear = window[redRow], redFar = window[farRow];
    blueNear = window[3 - redRow], blueFar = window[3 - farRow];
    greenEven = layout.redColParity == 0 ? blueNear : redNear;
    greenOdd = layout.redColParity == 0 ? redNear : blueNear;
  }

  DemosaicWindow<Sample> WindowAt(int32_t c) const {
    return DemosaicWindow<Sample>{{window[0], window[1], window[2], window[3]}, {c - 2, c - 1, c, c + 1}};
  }
};

template <typename Sample>
inline void StorePixel(uint8_t* pixel, const BgrValue<Sample>& v) {
  const Sample bgr[3] = {v.blue, v.green, v.red};
  std::memcpy(pixel, bgr, sizeof(bgr));
}

// Output columns [c0, c1) of an interior row, one pixel at a time; used for
// the ends of rows the vector loop leaves and where there are no vectors.
template <typename Sample>
void DemosaicRowScalar(const DemosaicRows<Sample>& rows, int32_t c0, int32_t c1, const BayerLayout& layout,
                       uint32_t mRed, uint32_t mBlue, uint32_t maxValue, uint8_t* out, int32_t outBytesPerPixel) {
  for (int32_t c = c0; c < c1; ++c) {
    const auto v =
        DemosaicPoint(rows.WindowAt(c), rows.redRow, NearIndex(c, layout.redColParity), mRed, mBlue, maxValue);
    StorePixel(out + c * outBytesPerPixel, v);
  }
}

#ifdef ZINTOR_DEMOSAIC_SSE2
namespace demosaic_simd {

ZINTOR_ALWAYS_INLINE __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
ZINTOR_ALWAYS_INLINE void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Eight pixel pairs of 8-bit samples in 16-bit lanes.
struct Lanes8 {
  using Sample = uint8_t;
  static constexpr int32_t kPairs = 8;
  static constexpr int kLaneBytes = 2;
  ZINTOR_ALWAYS_INLINE static __m128i Even(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0xFF)); }
  ZINTOR_ALWAYS_INLINE static __m128i Odd(__m128i v) { return _mm_srli_epi16(v, 8); }
  ZINTOR_ALWAYS_INLINE static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i Half(__m128i v) { return _mm_srli_epi16(v, 1); }
  ZINTOR_ALWAYS_INLINE static __m128i Times3(__m128i v) { return _mm_add_epi16(v, _mm_add_epi16(v, v)); }
  // (m x sum) >> 11 is the high half of sum x 32m, exact while 32m < 65536.
  static constexpr bool GainFits(uint32_t m) { return m < (1u << kDemosaicShift); }
  ZINTOR_ALWAYS_INLINE static __m128i Gain(uint32_t m) {
    return _mm_set1_epi16(static_cast<int16_t>(m << (16 - kDemosaicShift)));
  }
  ZINTOR_ALWAYS_INLINE static __m128i Scale(__m128i sum, __m128i gain) {
    return _mm_min_epi16(_mm_mulhi_epu16(sum, gain), _mm_set1_epi16(0xFF));
  }
  // Output assembly: a | b << 8 puts two channels of a pair side by side.
  ZINTOR_ALWAYS_INLINE static __m128i Join(__m128i a, __m128i b) { return _mm_or_si128(a, _mm_slli_epi16(b, 8)); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackLow(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackHigh(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackLowWide(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackHighWide(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i FourthChannel() { return _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)); }
  // Two pairs of 24-bit pixels, six bytes in each half of v.
  ZINTOR_ALWAYS_INLINE static void StoreTwelve(uint8_t* out, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    // The high half through an unaligned integer store: out + 6 is no double's address.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(v, v));
  }
};

// Four pixel pairs of 16-bit samples in 32-bit lanes.
struct Lanes16 {
  using Sample = uint16_t;
  static constexpr int32_t kPairs = 4;
  static constexpr int kLaneBytes = 4;
  ZINTOR_ALWAYS_INLINE static __m128i Even(__m128i v) { return _mm_and_si128(v, _mm_set1_epi32(0xFFFF)); }
  ZINTOR_ALWAYS_INLINE static __m128i Odd(__m128i v) { return _mm_srli_epi32(v, 16); }
  ZINTOR_ALWAYS_INLINE static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i Half(__m128i v) { return _mm_srli_epi32(v, 1); }
  ZINTOR_ALWAYS_INLINE static __m128i Times3(__m128i v) { return _mm_add_epi32(v, _mm_add_epi32(v, v)); }
  // The low 32 bits of m x sum are the whole product for sums of 16 samples
  // up to 0xFFFF while m <= 4096.
  static constexpr bool GainFits(uint32_t m) { return m <= 4096; }
  ZINTOR_ALWAYS_INLINE static __m128i Gain(uint32_t m) { return _mm_set1_epi32(static_cast<int32_t>(m)); }
  ZINTOR_ALWAYS_INLINE static __m128i Scale(__m128i sum, __m128i gain) {
    const __m128i even = _mm_mul_epu32(sum, gain);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(sum, 32), gain);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    const __m128i value = _mm_srli_epi32(product, kDemosaicShift);
    const __m128i top = _mm_set1_epi32(0xFFFF);
    const __m128i over = _mm_cmpgt_epi32(value, top);
    return _mm_or_si128(_mm_andnot_si128(over, value), _mm_and_si128(over, top));
  }
  ZINTOR_ALWAYS_INLINE static __m128i Join(__m128i a, __m128i b) { return _mm_or_si128(a, _mm_slli_epi32(b, 16)); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackLow(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackHigh(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackLowWide(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i UnpackHighWide(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
  ZINTOR_ALWAYS_INLINE static __m128i FourthChannel() {
    return _mm_set_epi32(static_cast<int32_t>(0xFFFF0000u), 0, static_cast<int32_t>(0xFFFF0000u), 0);
  }
  // One 48-bit pair; the store's last four bytes spill.
  ZINTOR_ALWAYS_INLINE static void StoreTwelve(uint8_t* out, __m128i v) { Store(out, v); }
};

struct PixelPairs {
  __m128i blueEven, blueOdd, greenEven, greenOdd, redEven, redOdd;
};

// Lanes of a row loaded `shift` pairs from pair k.
template <class Lanes>
ZINTOR_ALWAYS_INLINE __m128i RowAt(const typename Lanes::Sample* row, int32_t k, int32_t shift) {
  return Load(row + 2 * (k + shift));
}

// 3 x near + far at one pair shift, for the samples of one column parity.
template <class Lanes, int kParity>
ZINTOR_ALWAYS_INLINE __m128i Vertical(const typename Lanes::Sample* nearRow, const typename Lanes::Sample* farRow,
                                      int32_t k, int32_t shift) {
  const __m128i n = RowAt<Lanes>(nearRow, k, shift), f = RowAt<Lanes>(farRow, k, shift);
  if constexpr (kParity == 0)
    return Lanes::Add(Lanes::Times3(Lanes::Even(n)), Lanes::Even(f));
  else
    return Lanes::Add(Lanes::Times3(Lanes::Odd(n)), Lanes::Odd(f));
}

// Horizontal step of one colour from its vertical sums at pair shifts -1,
// 0, +1: an even output column takes 3 x its block's sample + the one two
// columns beyond, an odd one likewise on its side.
template <class Lanes, int kParity>
ZINTOR_ALWAYS_INLINE void Horizontal(__m128i left, __m128i here, __m128i right, __m128i& even, __m128i& odd) {
  if constexpr (kParity == 0) {
    const __m128i centre = Lanes::Times3(here);
    even = Lanes::Add(centre, left);
    odd = Lanes::Add(centre, right);
  } else {
    even = Lanes::Add(Lanes::Times3(left), here);
    odd = Lanes::Add(Lanes::Times3(here), left);
  }
}

// Vertical sums of both colours for one group at one pair shift.
struct GroupSums {
  __m128i red, blue;
};

template <class Lanes, int kRedCol>
ZINTOR_ALWAYS_INLINE GroupSums SumsAt(const DemosaicRows<typename Lanes::Sample>& rows, int32_t k, int32_t shift) {
  return GroupSums{Vertical<Lanes, kRedCol>(rows.redNear, rows.redFar, k, shift),
                   Vertical<Lanes, 1 - kRedCol>(rows.blueNear, rows.blueFar, k, shift)};
}

// The sums one pair to the left of `here`, taking the first lane from the
// group before, and one pair to the right, taking the last from the next.
template <class Lanes>
ZINTOR_ALWAYS_INLINE __m128i ShiftedLeft(__m128i here, __m128i before) {
  return _mm_or_si128(_mm_slli_si128(here, Lanes::kLaneBytes), _mm_srli_si128(before, 16 - Lanes::kLaneBytes));
}
template <class Lanes>
ZINTOR_ALWAYS_INLINE __m128i ShiftedRight(__m128i here, __m128i after) {
  return _mm_or_si128(_mm_srli_si128(here, Lanes::kLaneBytes), _mm_slli_si128(after, 16 - Lanes::kLaneBytes));
}

template <class Lanes, int kRedCol>
ZINTOR_ALWAYS_INLINE PixelPairs FinishPairs(const DemosaicRows<typename Lanes::Sample>& rows, int32_t k,
                                            const GroupSums& left, const GroupSums& here, const GroupSums& right,
                                            __m128i mRed, __m128i mBlue) {
  PixelPairs p;
  const __m128i x = Lanes::Even(RowAt<Lanes>(rows.greenEven, k, 0));
  p.greenEven = Lanes::Half(Lanes::Add(x, Lanes::Odd(RowAt<Lanes>(rows.greenOdd, k, -1))));
  p.greenOdd = Lanes::Half(Lanes::Add(x, Lanes::Odd(RowAt<Lanes>(rows.greenOdd, k, 0))));
  __m128i e, o;
  Horizontal<Lanes, kRedCol>(left.red, here.red, right.red, e, o);
  p.redEven = Lanes::Scale(e, mRed), p.redOdd = Lanes::Scale(o, mRed);
  Horizontal<Lanes, 1 - kRedCol>(left.blue, here.blue, right.blue, e, o);
  p.blueEven = Lanes::Scale(e, mBlue), p.blueOdd = Lanes::Scale(o, mBlue);
  return p;
}

// One group on its own (sums at the shifts the colours need that are not
// used are dropped by the compiler).
template <class Lanes, int kRedCol>
ZINTOR_ALWAYS_INLINE PixelPairs ComputePairs(const DemosaicRows<typename Lanes::Sample>& rows, int32_t k, __m128i mRed,
                                             __m128i mBlue) {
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
// a group computes one set of sums instead of three.
template <class Lanes, int kRedCol, class Sink>
ZINTOR_ALWAYS_INLINE int32_t ForEachRowGroup(const DemosaicRows<typename Lanes::Sample>& rows, int32_t kBegin,
                                             int32_t width, uint32_t red, uint32_t blue, Sink&& sink) {
  constexpr int32_t kStep = Lanes::kPairs;
  const __m128i mRed = Lanes::Gain(red), mBlue = Lanes::Gain(blue);
  const int32_t limit = VectorPairLimit<Lanes>(width);
  if (kBegin >= limit) return kBegin;
  int32_t k = kBegin;
  if (k + kStep < limit) {
    GroupSums left = SumsAt<Lanes, kRedCol>(rows, k, -1), here = SumsAt<Lanes, kRedCol>(rows, k, 0);
    for (; k + kStep < limit; k += kStep) {
      const GroupSums next = SumsAt<Lanes, kRedCol>(rows, k + kStep, 0);
      const GroupSums right{ShiftedRight<Lanes>(here.red, next.red), ShiftedRight<Lanes>(here.blue, next.blue)};
      sink(k, FinishPairs<Lanes, kRedCol>(rows, k, left, here, right, mRed, mBlue));
      left = GroupSums{ShiftedLeft<Lanes>(next.red, here.red), ShiftedLeft<Lanes>(next.blue, here.blue)};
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
ZINTOR_ALWAYS_INLINE void StoreThreeChannels(uint8_t* out, const PixelPairs& p) {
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
ZINTOR_ALWAYS_INLINE void StoreFourChannels(uint8_t* out, const PixelPairs& p) {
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

}  // namespace demosaic_simd
#endif
