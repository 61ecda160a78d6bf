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

// Whole-vector operations of 128-bit lanes holding pairs of kLaneBytes.
template <int kBytes>
struct Sse2Vector {
  using Vec = __m128i;
  static constexpr int kLaneBytes = kBytes;
  static constexpr int kHalves = 1;
  ZINTOR_ALWAYS_INLINE static Vec LoadAt(const void* p) { return Load(p); }
  ZINTOR_ALWAYS_INLINE static void StoreAt(void* p, Vec v) { Store(p, v); }
  ZINTOR_ALWAYS_INLINE static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  ZINTOR_ALWAYS_INLINE static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  ZINTOR_ALWAYS_INLINE static Vec Zero() { return _mm_setzero_si128(); }
  // The lanes one pair to the left of `here`, the first taken from the
  // group before, and one pair to the right, the last from the next group.
  ZINTOR_ALWAYS_INLINE static Vec ShiftedLeft(Vec here, Vec before) {
    return _mm_or_si128(_mm_slli_si128(here, kBytes), _mm_srli_si128(before, 16 - kBytes));
  }
  ZINTOR_ALWAYS_INLINE static Vec ShiftedRight(Vec here, Vec after) {
    return _mm_or_si128(_mm_srli_si128(here, kBytes), _mm_slli_si128(after, 16 - kBytes));
  }
};

// Eight pixel pairs of 8-bit samples in 16-bit lanes.
struct Lanes8 : Sse2Vector<2> {
  using Sample = uint8_t;
  static constexpr int32_t kPairs = 8;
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
struct Lanes16 : Sse2Vector<4> {
  using Sample = uint16_t;
  static constexpr int32_t kPairs = 4;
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

}  // namespace demosaic_simd
#endif
