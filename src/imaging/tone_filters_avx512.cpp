// The tone filters' byte lookups built for AVX-512: 64 bytes at a time
// through byte permutes of the whole 256-entry table held in four
// registers. Words keep the plain loop: gathers from the word table, 16 or
// 8 lanes, and lookups packed four to a 64-bit store all measured slower
// on Zen 5 than it.
#include <cstdint>

#include "imaging/force_inline.h"
#include "imaging/simd_path.h"
#include "imaging/tone_filter_rows.h"

#ifdef ZINTOR_AVX512_KERNELS
#include <immintrin.h>
ZINTOR_BEGIN_AVX512
#include "imaging/byte_table_avx512.h"

namespace {

struct Span {
  using Table = ByteTable;
  template <bool kKeepFourth>
  static void Run(const ByteTable& t, const uint8_t* s, uint8_t* d, int32_t n, const uint8_t*) {
    // The lanes stored: all, or with a pixel of four samples all but its
    // fourth, which keeps what the destination had.
    constexpr __mmask64 kLanes = kKeepFourth ? 0x7777777777777777ull : ~0ull;
    int32_t i = 0;
    for (; i + 64 <= n; i += 64) {
      const __m512i out = t.Look(_mm512_loadu_si512(s + i));
      if constexpr (kKeepFourth)
        _mm512_mask_storeu_epi8(d + i, kLanes, out);
      else
        _mm512_storeu_si512(d + i, out);
    }
    if (i < n) {
      const __mmask64 in = _bzhi_u64(~0ull, static_cast<uint32_t>(n - i));
      _mm512_mask_storeu_epi8(d + i, in & kLanes, t.Look(_mm512_maskz_loadu_epi8(in, s + i)));
    }
  }
};

}  // namespace

ToneLookUpRow<uint8_t> ToneLookUpAvx512(const uint8_t*) { return LookUpRowWith<Span>; }

ZINTOR_END_AVX512
#else
ToneLookUpRow<uint8_t> ToneLookUpAvx512(const uint8_t*) { return nullptr; }
#endif
