// The flat-field rows built for AVX-512, 16 samples a vector in 32-bit and
// float lanes, the tail of a row under a mask; the library calls them when
// the processor has it. Headers before the target switch stay baseline.
#include <cstdint>

#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX512_KERNELS
#include <immintrin.h>
ZINTOR_BEGIN_AVX512
#include "imaging/flat_field_rows.h"

namespace {

constexpr int32_t kFlatLanes = 16;

ZINTOR_ALWAYS_INLINE __mmask16 FirstLanes(int32_t count) {
  return static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<uint32_t>(count)));
}

ZINTOR_ALWAYS_INLINE __m512i LoadLanes(const uint8_t* p, __mmask16 lanes) {
  return _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, p));
}
ZINTOR_ALWAYS_INLINE __m512i LoadLanes(const uint16_t* p, __mmask16 lanes) {
  return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(lanes, p));
}
ZINTOR_ALWAYS_INLINE void StoreLanes(uint8_t* p, __mmask16 lanes, __m512i values) {
  _mm_mask_storeu_epi8(p, lanes, _mm512_cvtepi32_epi8(values));
}
ZINTOR_ALWAYS_INLINE void StoreLanes(uint16_t* p, __mmask16 lanes, __m512i values) {
  _mm256_mask_storeu_epi16(p, lanes, _mm512_cvtepi32_epi16(values));
}

// FlatCorrect8 in 16 lanes. The numerator is at most 256 times the
// divisor, which is at most 255, so a quotient that is not whole lies at
// least 1/255 from the next whole number while the float quotient is within
// 256 x 2^-24 of the true one: its truncation is exact and needs no
// remainder.
ZINTOR_ALWAYS_INLINE __m512i Correct8(__m512i v, __m512i d, __m512i w) {
  const __m512i zero = _mm512_setzero_si512(), range = _mm512_sub_epi32(w, d), diff = _mm512_sub_epi32(v, d);
  const __m512i magnitude = _mm512_max_epi32(_mm512_abs_epi32(range), _mm512_set1_epi32(1));
  const __m512i signedDiff = _mm512_mask_sub_epi32(diff, _mm512_movepi32_mask(range), zero, diff);
  const __m512i toward = _mm512_min_epi32(_mm512_max_epi32(signedDiff, zero), magnitude);
  const __m512 quotient = _mm512_div_ps(_mm512_cvtepi32_ps(_mm512_slli_epi32(toward, kFlatScaleShift8)),
                                        _mm512_cvtepi32_ps(magnitude));
  const __m512i q = _mm512_min_epi32(_mm512_cvttps_epi32(quotient), _mm512_set1_epi32(kFlatTop8));
  return _mm512_mask_mov_epi32(q, _mm512_cmpeq_epi32_mask(range, zero), v);
}

// FlatCorrect16 in 16 lanes, with FlatQuotient's remainder step done in
// floats: the numerator (16 significant bits), divisor and truncated
// quotient are exact as floats and the remainder, below 2^17 in magnitude,
// is too, so the fused n - q x r is the exact remainder. The division
// rounds to nearest and a whole number is a float, so the truncated float
// quotient is never below the true one: only a negative remainder needs
// putting right.
ZINTOR_ALWAYS_INLINE __m512i Correct16(__m512i v, __m512i d, __m512i w) {
  const __m512i range = _mm512_max_epi32(_mm512_sub_epi32(w, d), _mm512_set1_epi32(1));
  const __m512i toward = _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(v, d), _mm512_setzero_si512()), range);
  const __m512 n = _mm512_cvtepi32_ps(_mm512_slli_epi32(toward, kFlatScaleShift16)), r = _mm512_cvtepi32_ps(range);
  const __m512 q = _mm512_roundscale_ps(_mm512_div_ps(n, r), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512 rest = _mm512_fnmadd_ps(q, r, n);
  const __m512 whole = _mm512_mask_sub_ps(q, _mm512_cmp_ps_mask(rest, _mm512_setzero_ps(), _CMP_LT_OQ), q,
                                          _mm512_set1_ps(1.0f));
  const __m512i corrected = _mm512_min_epi32(_mm512_cvttps_epi32(whole), _mm512_set1_epi32(kFlatTop16));
  return _mm512_mask_mov_epi32(v, _mm512_cmpgt_epi32_mask(w, d), _mm512_slli_epi32(corrected, kFlatOutputShift16));
}

template <typename Sample>
void FlatFieldRowAvx512(Sample* v, const Sample* d, const Sample* w, int32_t count) {
  const auto lanes = [&](int32_t c, __mmask16 mask) {
    const __m512i sample = LoadLanes(v + c, mask), dark = LoadLanes(d + c, mask), white = LoadLanes(w + c, mask);
    if constexpr (sizeof(Sample) == 1)
      StoreLanes(v + c, mask, Correct8(sample, dark, white));
    else
      StoreLanes(v + c, mask, Correct16(sample, dark, white));
  };
  int32_t c = 0;
  for (; c + kFlatLanes <= count; c += kFlatLanes) lanes(c, static_cast<__mmask16>(0xFFFF));
  if (c < count) lanes(c, FirstLanes(count - c));
}

}  // namespace

FlatFieldRows8 FlatFieldRowsAvx512(const uint8_t*) { return FlatFieldRowAvx512<uint8_t>; }
FlatFieldRows16 FlatFieldRowsAvx512(const uint16_t*) { return FlatFieldRowAvx512<uint16_t>; }
ZINTOR_END_AVX512
#else
#include "imaging/flat_field_rows.h"

FlatFieldRows8 FlatFieldRowsAvx512(const uint8_t*) { return nullptr; }
FlatFieldRows16 FlatFieldRowsAvx512(const uint16_t*) { return nullptr; }
#endif
