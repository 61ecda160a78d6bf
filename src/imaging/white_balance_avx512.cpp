// The white-balance row sums built for AVX-512: 32 pairs of 8-bit samples
// or 16 pairs of 16-bit ones a vector, the end of a row under a mask; the
// library calls them when the processor has it.
#include <cstdint>

#include "imaging/bayer_sum_rows.h"
#include "imaging/force_inline.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX512_KERNELS
#include <immintrin.h>
ZINTOR_BEGIN_AVX512

namespace {

// Each 64-bit lane sums its four even and its four odd bytes apart.
void PairSums8(const uint8_t* s, int32_t pairs, uint64_t& even, uint64_t& odd) {
  constexpr int32_t kPairs = 32;
  const __m512i low = _mm512_set1_epi16(0x00FF), zero = _mm512_setzero_si512();
  __m512i e = zero, o = zero;
  const auto add = [&](__m512i v) {
    e = _mm512_add_epi64(e, _mm512_sad_epu8(_mm512_and_si512(v, low), zero));
    o = _mm512_add_epi64(o, _mm512_sad_epu8(_mm512_srli_epi16(v, 8), zero));
  };
  int32_t i = 0;
  for (; i + kPairs <= pairs; i += kPairs) add(_mm512_loadu_si512(s + 2 * i));
  if (i < pairs) {
    const __mmask64 tail = _bzhi_u64(~uint64_t{0}, static_cast<uint32_t>(2 * (pairs - i)));
    add(_mm512_maskz_loadu_epi8(tail, s + 2 * i));
  }
  even += static_cast<uint64_t>(_mm512_reduce_add_epi64(e));
  odd += static_cast<uint64_t>(_mm512_reduce_add_epi64(o));
}

// The eight 64-bit sums of sixteen 32-bit ones.
ZINTOR_ALWAYS_INLINE __m512i Widen(__m512i sums) {
  return _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(sums)),
                          _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(sums, 1)));
}

// 32-bit lane sums, widened before a lane could pass 2^32.
void PairSums16(const uint16_t* s, int32_t pairs, uint64_t& even, uint64_t& odd) {
  constexpr int32_t kPairs = 16;
  constexpr int32_t kWidenEvery = 65536;  // vectors: 65536 x 65535 < 2^32
  const __m512i low = _mm512_set1_epi32(0xFFFF), zero = _mm512_setzero_si512();
  __m512i e64 = zero, o64 = zero;
  int32_t i = 0;
  while (i < pairs) {
    __m512i e = zero, o = zero;
    const auto add = [&](__m512i v) {
      e = _mm512_add_epi32(e, _mm512_and_si512(v, low));
      o = _mm512_add_epi32(o, _mm512_srli_epi32(v, 16));
    };
    const int32_t stop = pairs - i > kWidenEvery * kPairs ? i + kWidenEvery * kPairs : pairs;
    for (; i + kPairs <= stop; i += kPairs) add(_mm512_loadu_si512(s + 2 * i));
    if (i < stop) {
      add(_mm512_maskz_loadu_epi16(_bzhi_u32(~0u, static_cast<uint32_t>(2 * (stop - i))), s + 2 * i));
      i = stop;
    }
    e64 = _mm512_add_epi64(e64, Widen(e));
    o64 = _mm512_add_epi64(o64, Widen(o));
  }
  even += static_cast<uint64_t>(_mm512_reduce_add_epi64(e64));
  odd += static_cast<uint64_t>(_mm512_reduce_add_epi64(o64));
}

}  // namespace

PairSumsFunction<uint8_t> PairSumsAvx512(const uint8_t*) { return PairSums8; }
PairSumsFunction<uint16_t> PairSumsAvx512(const uint16_t*) { return PairSums16; }
ZINTOR_END_AVX512
#else
PairSumsFunction<uint8_t> PairSumsAvx512(const uint8_t*) { return nullptr; }
PairSumsFunction<uint16_t> PairSumsAvx512(const uint16_t*) { return nullptr; }
#endif
