// The flat-field rows built for AVX2, 8 samples a vector in 32-bit and
// float lanes, the rest of a row by the plain row; the library calls them
// when the processor has it. Headers before the target switch stay baseline.
#include <cstdint>

#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#include "imaging/flat_field_rows.h"

namespace {

constexpr int32_t kFlatLanes = 8;

ZINTOR_ALWAYS_INLINE __m256i LoadLanes(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
ZINTOR_ALWAYS_INLINE __m256i LoadLanes(const uint16_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// The low byte or word of each lane, in lane order.
ZINTOR_ALWAYS_INLINE void StoreLanes(uint8_t* p, __m256i values) {
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}
ZINTOR_ALWAYS_INLINE void StoreLanes(uint16_t* p, __m256i values) {
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), words);
}

// FlatCorrect8 in 8 lanes. The numerator is at most 256 times the divisor,
// which is at most 255, so a quotient that is not whole lies at least 1/255
// from the next whole number while the float quotient is within 256 x 2^-24
// of the true one: its truncation is exact and needs no remainder. The
// sign of the range turns the numerator's (a range of 0 keeps v anyway).
ZINTOR_ALWAYS_INLINE __m256i Correct8(__m256i v, __m256i d, __m256i w) {
  const __m256i zero = _mm256_setzero_si256(), range = _mm256_sub_epi32(w, d);
  const __m256i magnitude = _mm256_max_epi32(_mm256_abs_epi32(range), _mm256_set1_epi32(1));
  const __m256i toward = _mm256_min_epi32(_mm256_max_epi32(_mm256_sign_epi32(_mm256_sub_epi32(v, d), range), zero),
                                          magnitude);
  const __m256 quotient = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(toward, kFlatScaleShift8)),
                                        _mm256_cvtepi32_ps(magnitude));
  const __m256i q = _mm256_min_epi32(_mm256_cvttps_epi32(quotient), _mm256_set1_epi32(kFlatTop8));
  return _mm256_blendv_epi8(q, v, _mm256_cmpeq_epi32(range, zero));
}

// FlatCorrect16 in 8 lanes: FlatQuotient's estimate from the float
// division, which rounds to nearest, so that, a whole number being a float,
// its truncation is never below the true quotient; the remainder, in
// integers, puts right the one too many.
ZINTOR_ALWAYS_INLINE __m256i Correct16(__m256i v, __m256i d, __m256i w) {
  const __m256i range = _mm256_max_epi32(_mm256_sub_epi32(w, d), _mm256_set1_epi32(1));
  const __m256i toward =
      _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(v, d), _mm256_setzero_si256()), range);
  const __m256i n = _mm256_slli_epi32(toward, kFlatScaleShift16);
  const __m256i estimate = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(range)));
  const __m256i rest = _mm256_sub_epi32(n, _mm256_mullo_epi32(estimate, range));
  const __m256i whole = _mm256_add_epi32(estimate, _mm256_cmpgt_epi32(_mm256_setzero_si256(), rest));
  const __m256i corrected = _mm256_min_epi32(whole, _mm256_set1_epi32(kFlatTop16));
  return _mm256_blendv_epi8(v, _mm256_slli_epi32(corrected, kFlatOutputShift16), _mm256_cmpgt_epi32(w, d));
}

template <typename Sample>
void FlatFieldRowAvx2(Sample* v, const Sample* d, const Sample* w, int32_t count) {
  int32_t c = 0;
  for (; c + kFlatLanes <= count; c += kFlatLanes) {
    const __m256i sample = LoadLanes(v + c), dark = LoadLanes(d + c), white = LoadLanes(w + c);
    if constexpr (sizeof(Sample) == 1)
      StoreLanes(v + c, Correct8(sample, dark, white));
    else
      StoreLanes(v + c, Correct16(sample, dark, white));
  }
  FlatFieldRow<Sample>(v + c, d + c, w + c, count - c);
}

}  // namespace

FlatFieldRows8 FlatFieldRowsAvx2(const uint8_t*) { return FlatFieldRowAvx2<uint8_t>; }
FlatFieldRows16 FlatFieldRowsAvx2(const uint16_t*) { return FlatFieldRowAvx2<uint16_t>; }
#pragma GCC pop_options
#else
#include "imaging/flat_field_rows.h"

FlatFieldRows8 FlatFieldRowsAvx2(const uint8_t*) { return nullptr; }
FlatFieldRows16 FlatFieldRowsAvx2(const uint16_t*) { return nullptr; }
#endif
