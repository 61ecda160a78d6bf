// The tone filters' byte lookups built for AVX2: 32 bytes at a time through
// byte shuffles of the 256-entry table's sixteen parts. Words keep the plain
// loop, as on the AVX-512 path.
#include <cstdint>

#include "imaging/force_inline.h"
#include "imaging/simd_path.h"
#include "imaging/tone_filter_rows.h"

#ifdef ZINTOR_AVX2_KERNELS
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/byte_table_avx2.h"

namespace {

constexpr int32_t kLanes = 32;

struct Span {
  using Table = ByteTable;
  template <bool kKeepFourth>
  static void Run(const ByteTable& t, const uint8_t* s, uint8_t* d, int32_t n, const uint8_t* table) {
    // With a pixel of four samples its fourth keeps what the destination had.
    const __m256i fourth = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
      __m256i out = Look(t, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
      if constexpr (kKeepFourth)
        out = _mm256_blendv_epi8(out, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)), fourth);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    // i is a multiple of 4, so i % 4 is each sample's channel.
    for (; i < n; ++i)
      if (!kKeepFourth || i % 4 != 3) d[i] = table[s[i]];
  }
};

}  // namespace

ToneLookUpRow<uint8_t> ToneLookUpAvx2(const uint8_t*) { return LookUpRowWith<Span>; }

#pragma GCC pop_options
#else
ToneLookUpRow<uint8_t> ToneLookUpAvx2(const uint8_t*) { return nullptr; }
#endif
