// AVX-512 demosaic rows: the kernels of demosaic_groups.h on 512-bit lanes.
// Only this file's functions use AVX-512; the library calls them when the
// processor has it. Everything included before the target switch stays
// baseline code, so no shared inline function gets AVX-512 instructions.
#include <array>
#include <cstdint>
#include <type_traits>

#include "imaging/demosaic_rows.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

#if defined(ZINTOR_DEMOSAIC_SSE2) && defined(ZINTOR_AVX512_KERNELS)
#include <immintrin.h>
#define ZINTOR_DEMOSAIC_AVX512 1
ZINTOR_BEGIN_AVX512
#endif

#include "imaging/demosaic_row_kernel.h"

#ifdef ZINTOR_DEMOSAIC_AVX512
namespace {

using demosaic_simd::PixelPairs;

// Pixel pairs in lanes twice the sample's width: thirty-two 8-bit pairs in
// 16-bit lanes or sixteen 16-bit pairs in 32-bit lanes, with the 128-bit
// kernels' arithmetic and gain limits.
template <typename SampleType>
struct Avx512Lanes {
  using Vec = __m512i;
  using Sample = SampleType;
  static constexpr bool kByteSamples = sizeof(Sample) == 1;
  static constexpr int kLaneBytes = 2 * sizeof(Sample);
  static constexpr int32_t kPairs = 64 / kLaneBytes;
  static constexpr int32_t kSamples = 64 / sizeof(Sample);  // of one vector
  // Groups store whole cache lines once the run of groups starts on one.
  static constexpr uintptr_t kStoreLine = 64;
  using Narrow = std::conditional_t<kByteSamples, demosaic_simd::Lanes8, demosaic_simd::Lanes16>;
  static constexpr bool GainFits(uint32_t m) { return Narrow::GainFits(m); }

  ZINTOR_ALWAYS_INLINE static Vec LoadAt(const void* p) { return _mm512_loadu_si512(p); }
  // One pair across the whole vector: the 128-bit lanes move by one, then
  // each takes its neighbour's edge.
  ZINTOR_ALWAYS_INLINE static Vec ShiftedLeft(Vec here, Vec before) {
    return _mm512_alignr_epi8(here, _mm512_alignr_epi64(here, before, 6), 16 - kLaneBytes);
  }
  ZINTOR_ALWAYS_INLINE static Vec ShiftedRight(Vec here, Vec after) {
    return _mm512_alignr_epi8(_mm512_alignr_epi64(after, here, 2), here, kLaneBytes);
  }

  ZINTOR_ALWAYS_INLINE static Vec Even(Vec v) {
    return _mm512_and_si512(v, kByteSamples ? _mm512_set1_epi16(0xFF) : _mm512_set1_epi32(0xFFFF));
  }
  ZINTOR_ALWAYS_INLINE static Vec Odd(Vec v) {
    return kByteSamples ? _mm512_srli_epi16(v, 8) : _mm512_srli_epi32(v, 16);
  }
  ZINTOR_ALWAYS_INLINE static Vec Add(Vec a, Vec b) {
    return kByteSamples ? _mm512_add_epi16(a, b) : _mm512_add_epi32(a, b);
  }
  ZINTOR_ALWAYS_INLINE static Vec Half(Vec v) {
    return kByteSamples ? _mm512_srli_epi16(v, 1) : _mm512_srli_epi32(v, 1);
  }
  ZINTOR_ALWAYS_INLINE static Vec Times3(Vec v) { return Add(v, Add(v, v)); }
  // 8-bit: (m x sum) >> 11 as the high half of sum x 32m. 16-bit: the low
  // 32 bits of m x sum are the whole product.
  ZINTOR_ALWAYS_INLINE static Vec Gain(uint32_t m) {
    if constexpr (kByteSamples) return _mm512_set1_epi16(static_cast<int16_t>(m << (16 - kDemosaicShift)));
    return _mm512_set1_epi32(static_cast<int32_t>(m));
  }
  ZINTOR_ALWAYS_INLINE static Vec Scale(Vec sum, Vec gain) {
    if constexpr (kByteSamples) return _mm512_min_epi16(_mm512_mulhi_epu16(sum, gain), _mm512_set1_epi16(0xFF));
    const Vec value = _mm512_srli_epi32(_mm512_mullo_epi32(sum, gain), kDemosaicShift);
    return _mm512_min_epu32(value, _mm512_set1_epi32(0xFFFF));
  }

  // A channel's samples side by side in pixel order.
  ZINTOR_ALWAYS_INLINE static Vec Join(Vec even, Vec odd) {
    return _mm512_or_si512(even, kByteSamples ? _mm512_slli_epi16(odd, 8) : _mm512_slli_epi32(odd, 16));
  }

  // Sample indices of output vector `part` of pixels of kChannels samples
  // (B, G, R, then the one the image keeps). The first permute takes B and
  // G from the blue and green vectors, the second keeps those and takes R
  // from the red one; with two sources, an index of kSamples or more
  // selects from the second.
  template <int kChannels>
  static constexpr std::array<Sample, kSamples> Indices(int part, bool red) {
    std::array<Sample, kSamples> indices{};
    for (int e = 0; e < kSamples; ++e) {
      const int sample = part * kSamples + e, pixel = sample / kChannels, channel = sample % kChannels;
      int index = red ? e : pixel;
      if (channel == (red ? 2 : 1)) index = kSamples + pixel;
      indices[e] = static_cast<Sample>(index);
    }
    return indices;
  }
  template <int kChannels>
  using Table = std::array<std::array<Sample, kSamples>, kChannels>;
  template <int kChannels>
  static constexpr Table<kChannels> TableOf(bool red) {
    Table<kChannels> table{};
    for (int part = 0; part < kChannels; ++part) table[part] = Indices<kChannels>(part, red);
    return table;
  }
  template <int kChannels>
  static constexpr Table<kChannels> kFirst = TableOf<kChannels>(false);
  template <int kChannels>
  static constexpr Table<kChannels> kSecond = TableOf<kChannels>(true);
  ZINTOR_ALWAYS_INLINE static Vec Permute(Vec a, const Sample* indices, Vec b) {
    const Vec index = _mm512_loadu_si512(indices);
    if constexpr (kByteSamples) return _mm512_permutex2var_epi8(a, index, b);
    return _mm512_permutex2var_epi16(a, index, b);
  }
  // Every sample but each pixel's fourth.
  ZINTOR_ALWAYS_INLINE static void StoreThree(void* p, Vec v) {
    if constexpr (kByteSamples)
      _mm512_mask_storeu_epi8(p, 0x7777777777777777ull, v);
    else
      _mm512_mask_storeu_epi16(p, 0x77777777u, v);
  }

  // 24/48-bit: three exact stores; 32/64-bit: four that keep each pixel's
  // fourth sample as the image holds it.
  template <int kOutBytes>
  ZINTOR_ALWAYS_INLINE static void StoreChannels(uint8_t* out, const PixelPairs<Avx512Lanes>& p) {
    constexpr int kChannels = kOutBytes / static_cast<int>(sizeof(Sample));
    const Vec b = Join(p.blueEven, p.blueOdd), g = Join(p.greenEven, p.greenOdd), r = Join(p.redEven, p.redOdd);
    for (int part = 0; part < kChannels; ++part) {
      const Vec v = Permute(Permute(b, kFirst<kChannels>[part].data(), g), kSecond<kChannels>[part].data(), r);
      if constexpr (kChannels == 3)
        _mm512_storeu_si512(out + 64 * part, v);
      else
        StoreThree(out + 64 * part, v);
    }
  }
};

}  // namespace

DemosaicRowFunction DemosaicRowAvx512(int32_t sampleBytes, int32_t redColParity, int32_t outBytes) {
  return sampleBytes == 1 ? DemosaicRowFor<Avx512Lanes<uint8_t>>(redColParity, outBytes)
                          : DemosaicRowFor<Avx512Lanes<uint16_t>>(redColParity, outBytes);
}

ZINTOR_END_AVX512
#else
DemosaicRowFunction DemosaicRowAvx512(int32_t, int32_t, int32_t) { return nullptr; }
#endif
