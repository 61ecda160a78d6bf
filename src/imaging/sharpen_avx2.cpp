// The sharpening rows built for AVX2; the library calls them when the
// processor has it. Headers before the target switch stay baseline.
#include <cstdint>

#include "imaging/simd_path.h"
#include "imaging/sample_rows.h"

#ifdef ZINTOR_AVX2_KERNELS
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/sharpen_rows.h"

namespace {

// 16 samples from p in 16-bit lanes, stored as they are to `save` too when
// kSave.
template <bool kSave = false, typename Sample>
ZINTOR_ALWAYS_INLINE __m256i Load16(const Sample* p, Sample* save = nullptr) {
  if constexpr (sizeof(Sample) == 1) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (kSave) _mm_storeu_si128(reinterpret_cast<__m128i*>(save), bytes);
    return _mm256_cvtepu8_epi16(bytes);
  } else {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if constexpr (kSave) _mm256_storeu_si256(reinterpret_cast<__m256i*>(save), words);
    return words;
  }
}

// The bits above kNarrowTop of each filtered sample of 16 that start at a
// pixel's first channel.
template <int kChannels, int kStep>
ZINTOR_ALWAYS_INLINE __m256i WideBits() {
  constexpr auto bits = static_cast<uint16_t>(~kNarrowTop);
  uint64_t pixel = 0;  // four samples
  for (int k = 0; k < 4; ++k) pixel |= uint64_t{k % kStep < kChannels ? bits : uint16_t{0}} << (16 * k);
  return _mm256_set1_epi64x(static_cast<int64_t>(pixel));
}

ZINTOR_ALWAYS_INLINE __m256i LoadWords(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// NarrowLanes' arithmetic written out in AVX2, where the compiler's own
// vectors lose a third to widening and shuffles. Spans of at least one
// vector pair; the last pair of a span that is not a whole number of them
// starts early and does some samples again.
struct Avx2NarrowLanes : NarrowLanes {
  static constexpr int32_t kLanes = 16;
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
    __m256i below = _mm256_setzero_si256();
    const auto column = [&](int32_t j) {
      ZINTOR_PREFETCH(following + j);
      const __m256i lowest = Load16<kSave>(next + j, kSave ? kept + j : nullptr);
      if constexpr (sizeof(Sample) == 2) below = _mm256_or_si256(below, lowest);
      const __m256i upper = _mm256_add_epi16(Load16(above2 + j), Load16(above1 + j));
      const __m256i lower = _mm256_add_epi16(Load16(middle + j), lowest);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + j), _mm256_add_epi16(upper, lower));
    };
    int32_t j = 0;
    for (; j + kLanes <= count; j += kLanes) column(j);
    if (j < count) column(count - kLanes);

    const __m256i zero = _mm256_setzero_si256(), strength = _mm256_set1_epi16(static_cast<int16_t>(lanes.strength));
    const __m256i fifth = _mm256_set1_epi16(static_cast<int16_t>(0xCCCD));  // x / 5 = (x * fifth) >> 18
    const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(top));
    const __m256 factor = _mm256_set1_ps(brighten.factor);
    const Sample* centre = rows[2] + lo;
    // With kScaled, 8-bit samples take the brightness as ((v << shift) x M)
    // >> 16, the pack to bytes saturating at 255 (Brighten::byteScale).
    const __m256i byteScale = _mm256_set1_epi16(static_cast<int16_t>(brighten.byteScale));
    const __m128i byteShift = _mm_cvtsi32_si128(brighten.byteShift);
    const auto sharp = [&]<bool kScaled>(int32_t at) {
      const uint16_t* c = columns + at;
      const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(LoadWords(c), LoadWords(c + kStep)),
                                           _mm256_add_epi16(LoadWords(c + 2 * kStep), LoadWords(c + 3 * kStep)));
      const __m256i v = Load16(centre + at);
      const __m256i d = _mm256_sub_epi16(v, _mm256_srli_epi16(sum, 4));
      const __m256i half = _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_abs_epi16(d), 4), strength);
      const __m256i tenths = _mm256_sign_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(half, fifth), 2), d);
      __m256i result = _mm256_min_epu16(_mm256_max_epi16(_mm256_add_epi16(v, tenths), zero), limit);
      if constexpr (kScaled) {
        result = _mm256_mulhi_epu16(_mm256_sll_epi16(result, byteShift), byteScale);
      } else if constexpr (kBrighten) {
        const auto scaled = [&](__m256i words) {
          return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(words), factor));
        };
        // Saturating at 0xFFFF before the top leaves min(trunc(v x factor), top) as it is.
        result = _mm256_min_epu16(_mm256_packus_epi32(scaled(_mm256_unpacklo_epi16(result, zero)),
                                                      scaled(_mm256_unpackhi_epi16(result, zero))),
                                  limit);
      }
      return result;
    };
    const auto pair = [&]<bool kScaled>(int32_t at) {
      const __m256i first = sharp.template operator()<kScaled>(at);
      const __m256i second = sharp.template operator()<kScaled>(at + kLanes);
      Sample* to = out + lo + at;
      if constexpr (sizeof(Sample) == 1) {
        __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        if constexpr (kChannels != kStep)
          bytes = _mm256_blendv_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to)),
                                     _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
      } else {
        const auto store = [&](Sample* p, __m256i words) {
          if constexpr (kChannels != kStep) words = _mm256_blend_epi16(words, LoadWords(p), 0x88);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), words);
        };
        store(to, first);
        store(to + kLanes, second);
      }
    };
    const auto pairs = [&]<bool kScaled>() {
      int32_t at = 0;
      for (; at + kVectorSamples <= n; at += kVectorSamples) pair.template operator()<kScaled>(at);
      if (at < n) pair.template operator()<kScaled>(n - kVectorSamples);
    };
    if constexpr (sizeof(Sample) == 1 && kBrighten) {
      if (brighten.byteScale >= 0) {
        pairs.template operator()<true>();
        return false;
      }
    }
    pairs.template operator()<false>();
    if constexpr (sizeof(Sample) == 1)
      return false;  // never above kNarrowTop
    else
      return !_mm256_testz_si256(below, WideBits<kChannels, kStep>());
  }
};

}  // namespace

SharpenRowsFunction<uint8_t> SharpenRowsAvx2(const uint8_t*, int32_t channels, int32_t step) {
  return SharpenRowsWith<uint8_t, Avx2NarrowLanes>(channels, step);
}
SharpenRowsFunction<uint16_t> SharpenRowsAvx2(const uint16_t*, int32_t channels, int32_t step) {
  return SharpenRowsWith<uint16_t, Avx2NarrowLanes>(channels, step);
}
SharpenRowKernels<uint8_t> SharpenRowAvx2(const uint8_t*, int32_t channels, int32_t step) {
  return SharpenRowWith<uint8_t, Avx2NarrowLanes>(channels, step);
}
SharpenRowKernels<uint16_t> SharpenRowAvx2(const uint16_t*, int32_t channels, int32_t step) {
  return SharpenRowWith<uint16_t, Avx2NarrowLanes>(channels, step);
}
#pragma GCC pop_options
#else
#include "imaging/sharpen_rows.h"

SharpenRowsFunction<uint8_t> SharpenRowsAvx2(const uint8_t*, int32_t, int32_t) { return nullptr; }
SharpenRowsFunction<uint16_t> SharpenRowsAvx2(const uint16_t*, int32_t, int32_t) { return nullptr; }
SharpenRowKernels<uint8_t> SharpenRowAvx2(const uint8_t*, int32_t, int32_t) { return {}; }
SharpenRowKernels<uint16_t> SharpenRowAvx2(const uint16_t*, int32_t, int32_t) { return {}; }
#endif
