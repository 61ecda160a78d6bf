// The block kernel of the hue/saturation filter built for AVX2, eight
// pixels per step in 32-bit lanes: channels split from the interleaved
// pixels with byte shuffles, the chroma scale as a multiplication and the
// reciprocals by gather. The library calls it when the processor has AVX2.
// Headers before the target switch stay baseline.
#include <array>
#include <cstdint>

#include "imaging/force_inline.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#include "imaging/hue_rotate_rows.h"

namespace {

constexpr int32_t kLanes = 8;
constexpr int8_t kNone = -128;  // a shuffle index that yields 0

using Mask = std::array<int8_t, 16>;

// Shuffle of 16 bytes of pixels (piece `piece` of a block of eight) that
// picks channel `ch` into lanes of `size`-byte samples, pixel i at lane i.
constexpr Mask SplitMask(int size, int step, int ch, int piece) {
  Mask m{};
  for (int j = 0; j < 16; ++j) {
    const int pixel = j / size, byte = j % size;
    const int from = (pixel * step + ch) * size + byte - 16 * piece;
    m[j] = pixel < kLanes && from >= 0 && from < 16 ? static_cast<int8_t>(from) : kNone;
  }
  return m;
}

// The inverse: bytes of piece `piece` of the pixels taken from the lanes of
// channel `ch`; other channels and the fourth one give 0.
constexpr Mask JoinMask(int size, int step, int ch, int piece) {
  Mask m{};
  for (int j = 0; j < 16; ++j) {
    const int at = 16 * piece + j, sample = at / size, byte = at % size;
    m[j] = sample % step == ch ? static_cast<int8_t>(sample / step * size + byte) : kNone;
  }
  return m;
}

template <int kSize, int kStep>
struct Layout {
  static constexpr int kBytes = kLanes * kSize * kStep;
  static constexpr int kPieces = (kBytes + 15) / 16;
  static constexpr bool kHalfLast = kBytes % 16 != 0;  // 24-bit: 16 + 8 bytes
  static constexpr std::array<std::array<Mask, kPieces>, 3> Masks(bool join) {
    std::array<std::array<Mask, kPieces>, 3> all{};
    for (int ch = 0; ch < 3; ++ch)
      for (int p = 0; p < kPieces; ++p)
        all[ch][p] = join ? JoinMask(kSize, kStep, ch, p) : SplitMask(kSize, kStep, ch, p);
    return all;
  }
  static constexpr auto kSplit = Masks(false);
  static constexpr auto kJoin = Masks(true);
};

ZINTOR_ALWAYS_INLINE __m128i Load(const Mask& m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data())); }

template <typename Sample, int kStep>
ZINTOR_ALWAYS_INLINE void Split(const Sample* s, __m256i (&ch)[3], __m128i down) {
  using L = Layout<sizeof(Sample), kStep>;
  __m128i piece[L::kPieces];
  const auto* bytes = reinterpret_cast<const __m128i*>(s);
  for (int p = 0; p < L::kPieces; ++p)
    piece[p] = L::kHalfLast && p == L::kPieces - 1 ? _mm_loadl_epi64(bytes + p) : _mm_loadu_si128(bytes + p);
  for (int c = 0; c < 3; ++c) {
    __m128i v = _mm_shuffle_epi8(piece[0], Load(L::kSplit[c][0]));
    for (int p = 1; p < L::kPieces; ++p) v = _mm_or_si128(v, _mm_shuffle_epi8(piece[p], Load(L::kSplit[c][p])));
    if constexpr (sizeof(Sample) == 1) {
      ch[c] = _mm256_cvtepu8_epi32(v);
    } else {
      ch[c] = _mm256_min_epi32(_mm256_srl_epi32(_mm256_cvtepu16_epi32(v), down), _mm256_set1_epi32(255));
    }
  }
}

// Lanes of 0..65535 as eight samples in the low bytes of a vector.
template <typename Sample>
ZINTOR_ALWAYS_INLINE __m128i Narrow(__m256i v) {
  __m256i words = _mm256_packus_epi32(v, v);
  if constexpr (sizeof(Sample) == 1) words = _mm256_packus_epi16(words, words);
  const __m128i lo = _mm256_castsi256_si128(words), hi = _mm256_extracti128_si256(words, 1);
  return sizeof(Sample) == 1 ? _mm_unpacklo_epi32(lo, hi) : _mm_unpacklo_epi64(lo, hi);
}

template <typename Sample, int kStep>
ZINTOR_ALWAYS_INLINE void Join(Sample* d, const __m256i (&ch)[3]) {
  using L = Layout<sizeof(Sample), kStep>;
  const __m128i narrow[3] = {Narrow<Sample>(ch[0]), Narrow<Sample>(ch[1]), Narrow<Sample>(ch[2])};
  auto* bytes = reinterpret_cast<__m128i*>(d);
  for (int p = 0; p < L::kPieces; ++p) {
    __m128i v = _mm_shuffle_epi8(narrow[0], Load(L::kJoin[0][p]));
    v = _mm_or_si128(v, _mm_shuffle_epi8(narrow[1], Load(L::kJoin[1][p])));
    v = _mm_or_si128(v, _mm_shuffle_epi8(narrow[2], Load(L::kJoin[2][p])));
    if (L::kHalfLast && p == L::kPieces - 1)
      _mm_storel_epi64(bytes + p, v);
    else
      _mm_storeu_si128(bytes + p, v);
  }
}

ZINTOR_ALWAYS_INLINE __m256i Select(__m256i mask, __m256i v) { return _mm256_and_si256(mask, v); }

// Eight pixels of 8-bit channels; the steps of RotateBlock, lane by lane.
ZINTOR_ALWAYS_INLINE void Rotate(__m256i& r, __m256i& g, __m256i& b, const HueRowParams& h) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i hi = _mm256_max_epi32(_mm256_max_epi32(r, g), b), lo = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
  const __m256i c = _mm256_sub_epi32(hi, lo), l = _mm256_add_epi32(hi, lo);
  const __m256i greenFirst = _mm256_cmpgt_epi32(g, r);
  const __m256i candidate = _mm256_max_epi32(r, g);
  __m256i sector = _mm256_blendv_epi8(one, _mm256_set1_epi32(3), greenFirst);
  __m256i pos = _mm256_blendv_epi8(_mm256_sub_epi32(g, b), _mm256_sub_epi32(b, r), greenFirst);
  const __m256i blueTop = _mm256_cmpgt_epi32(b, candidate);
  sector = _mm256_blendv_epi8(sector, _mm256_set1_epi32(5), blueTop);
  pos = _mm256_blendv_epi8(pos, _mm256_sub_epi32(r, g), blueTop);
  const __m256i wrap = _mm256_cmpgt_epi32(_mm256_setzero_si256(), pos);
  const __m256i base = _mm256_add_epi32(sector, wrap);  // wrap is -1 where it applies
  const __m256i p = _mm256_add_epi32(pos, Select(wrap, c));

  const __m256i chroma = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(c, _mm256_set1_epi32(h.chromaScale)), _mm256_set1_epi32(0x8000)), 16);
  const __m256i reciprocal = _mm256_i32gather_epi32(h.reciprocals, c, 4);
  const __m256i upper = _mm256_cmpgt_epi32(l, _mm256_set1_epi32(255));
  const __m256i lid = _mm256_blendv_epi8(l, _mm256_sub_epi32(_mm256_set1_epi32(511), l), upper);
  const __m256i scaled = _mm256_min_epi32(chroma, lid);
  const __m256i n = _mm256_srai_epi32(_mm256_sub_epi32(l, scaled), 1);
  const __m256i w = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_add_epi32(l, scaled), 1), n);
  __m256i v = _mm256_add_epi32(
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(p, reciprocal), _mm256_set1_epi32(0x8000)), 16),
      _mm256_set1_epi32(h.fraction));
  const __m256i carry = _mm256_cmpgt_epi32(v, _mm256_set1_epi32(kHueSectorSteps - 1));
  v = _mm256_sub_epi32(v, Select(carry, _mm256_set1_epi32(kHueSectorSteps)));
  __m256i s = _mm256_sub_epi32(_mm256_add_epi32(base, _mm256_set1_epi32(h.sectors)), carry);
  s = _mm256_sub_epi32(s, Select(_mm256_cmpgt_epi32(s, _mm256_set1_epi32(kHueSectors - 1)),
                                 _mm256_set1_epi32(kHueSectors)));
  const __m256i q = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(w, v), _mm256_set1_epi32(128)), 8);
  const __m256i falling = _mm256_sub_epi32(w, q);
  const auto in = [&](int32_t sector) { return _mm256_cmpeq_epi32(s, _mm256_set1_epi32(sector)); };
  const __m256i s0 = in(0), s1 = in(1), s2 = in(2), s3 = in(3), s4 = in(4), s5 = in(5);
  const auto sum = [&](__m256i a, __m256i x, __m256i y) {
    return _mm256_add_epi32(_mm256_add_epi32(n, a), _mm256_add_epi32(x, y));
  };
  r = sum(Select(_mm256_or_si256(s0, s1), w), Select(s2, falling), Select(s5, q));
  g = sum(Select(s1, q), Select(_mm256_or_si256(s2, s3), w), Select(s4, falling));
  b = sum(Select(s0, falling), Select(s3, q), Select(_mm256_or_si256(s4, s5), w));
}

template <typename Sample, int kStep, bool kMapped>
ZINTOR_FLATTEN void RowAvx2(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  const __m128i down = _mm_cvtsi32_si128(h.down);
  for (int32_t x = 0; x + kLanes <= count; x += kLanes) {
    __m256i ch[3];  // B, G, R
    Split<Sample, kStep>(src + x * kStep, ch, down);
    Rotate(ch[2], ch[1], ch[0], h);
    for (__m256i& v : ch)
      v = kMapped ? _mm256_i32gather_epi32(h.after, v, 4) : _mm256_sll_epi32(v, down);
    Join<Sample, kStep>(dst + x * kStep, ch);
  }
}

template <typename Sample, int kStep>
int32_t RowBlocksAvx2(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  return RunBlocks<kLanes, Sample>(RowAvx2<Sample, kStep, true>, RowAvx2<Sample, kStep, false>, src, dst, count, h);
}

}  // namespace

HueRowBlocks8 HueRowBlocksAvx2(const uint8_t*, int32_t step) {
  return step == 4 ? RowBlocksAvx2<uint8_t, 4> : RowBlocksAvx2<uint8_t, 3>;
}
HueRowBlocks16 HueRowBlocksAvx2(const uint16_t*, int32_t step) {
  return step == 4 ? RowBlocksAvx2<uint16_t, 4> : RowBlocksAvx2<uint16_t, 3>;
}
#pragma GCC pop_options
#else
#include "imaging/hue_rotate_rows.h"

HueRowBlocks8 HueRowBlocksAvx2(const uint8_t*, int32_t) { return nullptr; }
HueRowBlocks16 HueRowBlocksAvx2(const uint16_t*, int32_t) { return nullptr; }
#endif
