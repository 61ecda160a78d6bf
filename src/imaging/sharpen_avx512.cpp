// The sharpening rows built for AVX-512; the library calls them when the
// processor has it. Headers before the target switch stay baseline.
#include <cstdint>

#include "imaging/simd_path.h"
#include "imaging/sample_rows.h"

#ifdef ZINTOR_AVX512_KERNELS
#include <immintrin.h>
ZINTOR_BEGIN_AVX512
#include "imaging/byte_table_avx512.h"
#include "imaging/sharpen_rows.h"

namespace {

// 32 samples from p in 16-bit lanes, stored as they are to `save` too when
// kSave.
template <bool kSave = false>
ZINTOR_ALWAYS_INLINE __m512i Load32(const uint8_t* p, uint8_t* save = nullptr) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  if constexpr (kSave) _mm256_storeu_si256(reinterpret_cast<__m256i*>(save), bytes);
  return _mm512_cvtepu8_epi16(bytes);
}
template <bool kSave = false>
ZINTOR_ALWAYS_INLINE __m512i Load32(const uint16_t* p, uint16_t* save = nullptr) {
  const __m512i words = _mm512_loadu_si512(p);
  if constexpr (kSave) _mm512_storeu_si512(save, words);
  return words;
}

ZINTOR_ALWAYS_INLINE __m512i LoadWords(const uint16_t* p) { return _mm512_loadu_si512(p); }

// Byte 2i of the pair (first, second) at byte i: the low bytes of 64 words.
struct LowBytes {
  alignas(64) uint8_t index[64];
  constexpr LowBytes() : index{} {
    for (int i = 0; i < 64; ++i) index[i] = static_cast<uint8_t>(2 * i);
  }
};
constexpr LowBytes kLowBytes;

// The fourth sample of each pixel of four, which keeps the output's value:
// blended in from a load, since a masked store to a line not in the cache
// costs more than the load.
constexpr __mmask64 kFourthBytes = 0x8888888888888888ull;
constexpr __mmask32 kFourthWords = 0x88888888u;

// The bits above kNarrowTop of each filtered sample of 32 that start at a
// pixel's first channel.
template <int kChannels, int kStep>
ZINTOR_ALWAYS_INLINE __m512i WideBits() {
  const __m512i bits = _mm512_set1_epi16(static_cast<int16_t>(~kNarrowTop));
  if constexpr (kChannels != kStep) return _mm512_maskz_mov_epi16(static_cast<__mmask32>(~kFourthWords), bits);
  return bits;
}

// NarrowLanes' arithmetic in 32 16-bit lanes, as the AVX2 rows do it in 16.
// Spans of at least one vector pair; the last pair of a span that is not a
// whole number of them starts early and does some samples again.
struct Avx512NarrowLanes : NarrowLanes {
  static constexpr int32_t kLanes = 32;
  static constexpr int32_t kVectorSamples = 2 * kLanes;
  using NarrowLanes::NarrowLanes;

  template <typename Sample, int kChannels, int kStep, bool kBrighten, bool kSave>
  ZINTOR_FLATTEN static bool Span(const Sample* const rows[5], Sample* save, Sample* out, int32_t lo, int32_t n,
                   NarrowLanes lanes, int32_t top, Brighten brighten) {
    uint16_t columns[kChunk + 3 * kStep];
    const int32_t base = lo - 2 * kStep, count = n + 3 * kStep;
    // The row the next row brings in: asked for now, it comes from memory
    // while this one computes.
    const Sample* following = rows[4] + base;
    // In locals: the stores could otherwise be to `rows`.
    const Sample *above2 = rows[0] + base, *above1 = rows[1] + base, *middle = rows[2] + base;
    const Sample* next = rows[3] + base;
    Sample* kept = kSave ? save + base : nullptr;
    // Every lane's bits of row r + 1, to tell whether it fits these lanes.
    __m512i below = _mm512_setzero_si512();
    const auto column = [&](int32_t j) {
      ZINTOR_PREFETCH(following + j);
      const __m512i lowest = Load32<kSave>(next + j, kSave ? kept + j : nullptr);
      if constexpr (sizeof(Sample) == 2) below = _mm512_or_si512(below, lowest);
      const __m512i upper = _mm512_add_epi16(Load32(above2 + j), Load32(above1 + j));
      const __m512i lower = _mm512_add_epi16(Load32(middle + j), lowest);
      _mm512_storeu_si512(columns + j, _mm512_add_epi16(upper, lower));
    };
    int32_t j = 0;
    for (; j + kLanes <= count; j += kLanes) column(j);
    if (j < count) column(count - kLanes);

    const __m512i zero = _mm512_setzero_si512(), strength = _mm512_set1_epi16(static_cast<int16_t>(lanes.strength));
    const __m512i fifth = _mm512_set1_epi16(static_cast<int16_t>(0xCCCD));  // x / 5 = (x * fifth) >> 18
    const __m512i limit = _mm512_set1_epi16(static_cast<int16_t>(top));
    const Sample* centre = rows[2] + lo;
    // 8-bit results take the brightness from its table, 16-bit ones by
    // multiplying in single precision.
    ByteTable brightness{};
    if constexpr (kBrighten && sizeof(Sample) == 1) brightness.Fill(brighten.bytes);
    const __m512 factor = _mm512_set1_ps(brighten.factor);
    const auto sharp = [&](int32_t at) {
      const uint16_t* c = columns + at;
      const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(LoadWords(c), LoadWords(c + kStep)),
                                           _mm512_add_epi16(LoadWords(c + 2 * kStep), LoadWords(c + 3 * kStep)));
      const __m512i v = Load32(centre + at);
      const __m512i d = _mm512_sub_epi16(v, _mm512_srli_epi16(sum, 4));
      const __m512i half = _mm512_mulhi_epu16(_mm512_slli_epi16(_mm512_abs_epi16(d), 4), strength);
      const __m512i tenths = _mm512_srli_epi16(_mm512_mulhi_epu16(half, fifth), 2);
      // v + tenths with the sign of d.
      const __m512i moved = _mm512_mask_sub_epi16(_mm512_add_epi16(v, tenths), _mm512_movepi16_mask(d), v, tenths);
      const __m512i result = _mm512_min_epu16(_mm512_max_epi16(moved, zero), limit);
      if constexpr (kBrighten && sizeof(Sample) == 2) {
        const auto scaled = [&](__m512i words) {
          return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(words), factor));
        };
        // Saturating at 0xFFFF before the top leaves min(trunc(v x factor), top) as it is.
        return _mm512_min_epu16(_mm512_packus_epi32(scaled(_mm512_unpacklo_epi16(result, zero)),
                                                    scaled(_mm512_unpackhi_epi16(result, zero))),
                                limit);
      }
      return result;
    };
    const auto pair = [&](int32_t at) {
      const __m512i first = sharp(at), second = sharp(at + kLanes);
      Sample* to = out + lo + at;
      if constexpr (sizeof(Sample) == 1) {
        __m512i bytes = _mm512_permutex2var_epi8(first, _mm512_load_si512(kLowBytes.index), second);
        if constexpr (kBrighten) bytes = brightness.Look(bytes);
        if constexpr (kChannels != kStep)
          bytes = _mm512_mask_blend_epi8(kFourthBytes, bytes, _mm512_loadu_si512(to));
        _mm512_storeu_si512(to, bytes);
      } else {
        const auto store = [&](Sample* p, __m512i words) {
          if constexpr (kChannels != kStep) words = _mm512_mask_blend_epi16(kFourthWords, words, _mm512_loadu_si512(p));
          _mm512_storeu_si512(p, words);
        };
        store(to, first);
        store(to + kLanes, second);
      }
    };
    for (j = 0; j + kVectorSamples <= n; j += kVectorSamples) pair(j);
    if (j < n) pair(n - kVectorSamples);
    if constexpr (sizeof(Sample) == 1)
      return false;  // never above kNarrowTop
    else
      return _mm512_test_epi16_mask(below, WideBits<kChannels, kStep>()) != 0;
  }
};

}  // namespace

SharpenRowsFunction<uint8_t> SharpenRowsAvx512(const uint8_t*, int32_t channels, int32_t step) {
  return SharpenRowsWith<uint8_t, Avx512NarrowLanes>(channels, step);
}
// 16-bit rows from a frame-sized source are bound by memory: the 512-bit
// ones measured slower than the AVX2 rows on one thread, so the avx512 path
// takes those. The band rows read their source from the cache.
SharpenRowsFunction<uint16_t> SharpenRowsAvx512(const uint16_t*, int32_t, int32_t) { return nullptr; }
SharpenRowKernels<uint8_t> SharpenRowAvx512(const uint8_t*, int32_t channels, int32_t step) {
  return SharpenRowWith<uint8_t, Avx512NarrowLanes>(channels, step);
}
SharpenRowKernels<uint16_t> SharpenRowAvx512(const uint16_t*, int32_t channels, int32_t step) {
  return SharpenRowWith<uint16_t, Avx512NarrowLanes>(channels, step);
}
ZINTOR_END_AVX512
#else
#include "imaging/sharpen_rows.h"

SharpenRowsFunction<uint8_t> SharpenRowsAvx512(const uint8_t*, int32_t, int32_t) { return nullptr; }
SharpenRowsFunction<uint16_t> SharpenRowsAvx512(const uint16_t*, int32_t, int32_t) { return nullptr; }
SharpenRowKernels<uint8_t> SharpenRowAvx512(const uint8_t*, int32_t, int32_t) { return {}; }
SharpenRowKernels<uint16_t> SharpenRowAvx512(const uint16_t*, int32_t, int32_t) { return {}; }
#endif
