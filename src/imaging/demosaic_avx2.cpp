// AVX2 demosaic rows: the kernels of demosaic_groups.h on 256-bit lanes.
// Only this file's functions use AVX2; the library calls them when the
// processor has it. Everything included before the target switch stays
// baseline code, so no shared inline function gets AVX2 instructions.
#include <cstdint>
#include <type_traits>

#include "imaging/demosaic_rows.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

#if defined(ZINTOR_DEMOSAIC_SSE2) && defined(ZINTOR_AVX2_KERNELS)
#include <immintrin.h>
#define ZINTOR_DEMOSAIC_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "imaging/demosaic_row_kernel.h"

#ifdef ZINTOR_DEMOSAIC_AVX2
namespace {

using demosaic_simd::PixelPairs;

// The 128-bit kernels that store each half, as types of this file alone.
struct Narrow8 : demosaic_simd::Lanes8 {};
struct Narrow16 : demosaic_simd::Lanes16 {};

template <int kBytes>
struct Avx2Vector {
  using Vec = __m256i;
  static constexpr int kLaneBytes = kBytes;
  static constexpr int kHalves = 2;
  ZINTOR_ALWAYS_INLINE static Vec LoadAt(const void* p) { return _mm256_loadu_si256(static_cast<const Vec*>(p)); }
  ZINTOR_ALWAYS_INLINE static void StoreAt(void* p, Vec v) { _mm256_storeu_si256(static_cast<Vec*>(p), v); }
  ZINTOR_ALWAYS_INLINE static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  ZINTOR_ALWAYS_INLINE static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  ZINTOR_ALWAYS_INLINE static Vec Zero() { return _mm256_setzero_si256(); }
  // Byte shifts cross the 128-bit halves through the half between them.
  ZINTOR_ALWAYS_INLINE static Vec ShiftedLeft(Vec here, Vec before) {
    return _mm256_alignr_epi8(here, _mm256_permute2x128_si256(before, here, 0x21), 16 - kBytes);
  }
  ZINTOR_ALWAYS_INLINE static Vec ShiftedRight(Vec here, Vec after) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(here, after, 0x21), here, kBytes);
  }
  template <int kHalf>
  ZINTOR_ALWAYS_INLINE static __m128i HalfOf(Vec v) {
    if constexpr (kHalf == 0)
      return _mm256_castsi256_si128(v);
    else
      return _mm256_extracti128_si256(v, 1);
  }
  template <int kHalf, class Lanes>
  ZINTOR_ALWAYS_INLINE static PixelPairs<typename Lanes::Narrow> HalfOf(const PixelPairs<Lanes>& p) {
    return {HalfOf<kHalf>(p.blueEven), HalfOf<kHalf>(p.blueOdd), HalfOf<kHalf>(p.greenEven),
            HalfOf<kHalf>(p.greenOdd), HalfOf<kHalf>(p.redEven), HalfOf<kHalf>(p.redOdd)};
  }
};

// Pixel pairs in lanes twice the sample's width: sixteen 8-bit pairs in
// 16-bit lanes or eight 16-bit pairs in 32-bit lanes. Arithmetic as the
// 128-bit `Narrow` lanes, whose gain limits apply.
template <typename SampleType>
struct Avx2Lanes : Avx2Vector<2 * sizeof(SampleType)> {
  using Vec = __m256i;
  using Sample = SampleType;
  static constexpr bool kByteSamples = sizeof(Sample) == 1;
  using Narrow = std::conditional_t<kByteSamples, Narrow8, Narrow16>;
  static constexpr int32_t kPairs = 2 * Narrow::kPairs;
  static constexpr bool GainFits(uint32_t m) { return Narrow::GainFits(m); }
  ZINTOR_ALWAYS_INLINE static Vec Even(Vec v) {
    return _mm256_and_si256(v, kByteSamples ? _mm256_set1_epi16(0xFF) : _mm256_set1_epi32(0xFFFF));
  }
  ZINTOR_ALWAYS_INLINE static Vec Odd(Vec v) { return kByteSamples ? _mm256_srli_epi16(v, 8) : _mm256_srli_epi32(v, 16); }
  ZINTOR_ALWAYS_INLINE static Vec Add(Vec a, Vec b) { return kByteSamples ? _mm256_add_epi16(a, b) : _mm256_add_epi32(a, b); }
  ZINTOR_ALWAYS_INLINE static Vec Half(Vec v) { return kByteSamples ? _mm256_srli_epi16(v, 1) : _mm256_srli_epi32(v, 1); }
  ZINTOR_ALWAYS_INLINE static Vec Times3(Vec v) { return Add(v, Add(v, v)); }
  // 8-bit: (m x sum) >> 11 as the high half of sum x 32m. 16-bit: the low
  // 32 bits of m x sum are the whole product.
  ZINTOR_ALWAYS_INLINE static Vec Gain(uint32_t m) {
    if constexpr (kByteSamples) return _mm256_set1_epi16(static_cast<int16_t>(m << (16 - kDemosaicShift)));
    return _mm256_set1_epi32(static_cast<int32_t>(m));
  }
  ZINTOR_ALWAYS_INLINE static Vec Scale(Vec sum, Vec gain) {
    if constexpr (kByteSamples) return _mm256_min_epi16(_mm256_mulhi_epu16(sum, gain), _mm256_set1_epi16(0xFF));
    const Vec value = _mm256_srli_epi32(_mm256_mullo_epi32(sum, gain), kDemosaicShift);
    return _mm256_min_epu32(value, _mm256_set1_epi32(0xFFFF));
  }

  // Three-channel output: each channel's samples side by side in pixel
  // order, then within each 128-bit half byte shuffles place B, G, R of its
  // pixels into 48 bytes, written as three exact 32-byte stores.
  ZINTOR_ALWAYS_INLINE static Vec Join(Vec even, Vec odd) {
    return _mm256_or_si256(even, kByteSamples ? _mm256_slli_epi16(odd, 8) : _mm256_slli_epi32(odd, 16));
  }
  // Byte i of the k-th 16 output bytes of a half: byte (16k + i) of the
  // interleaved pixels, taken from the channel it belongs to, else zero.
  static Vec PackMask(int k, int channel) {
    constexpr int kSize = sizeof(Sample);
    alignas(32) int8_t bytes[32];
    for (int half = 0; half < 2; ++half)
      for (int i = 0; i < 16; ++i) {
        const int j = 16 * k + i, sample = j / kSize;
        const bool mine = sample % 3 == channel;
        bytes[16 * half + i] = static_cast<int8_t>(mine ? (sample / 3) * kSize + j % kSize : -128);
      }
    return _mm256_load_si256(reinterpret_cast<const Vec*>(bytes));
  }
  ZINTOR_ALWAYS_INLINE static Vec Pack(Vec b, Vec g, Vec r, const Vec (&masks)[3]) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, masks[0]), _mm256_shuffle_epi8(g, masks[1])),
                           _mm256_shuffle_epi8(r, masks[2]));
  }
  ZINTOR_ALWAYS_INLINE static void StorePacked(uint8_t* out, const PixelPairs<Avx2Lanes>& p) {
    static const Vec masks[3][3] = {{PackMask(0, 0), PackMask(0, 1), PackMask(0, 2)},
                                    {PackMask(1, 0), PackMask(1, 1), PackMask(1, 2)},
                                    {PackMask(2, 0), PackMask(2, 1), PackMask(2, 2)}};
    const Vec b = Join(p.blueEven, p.blueOdd), g = Join(p.greenEven, p.greenOdd), r = Join(p.redEven, p.redOdd);
    // Half 0 holds output bytes 0..47, half 1 bytes 48..95.
    const Vec v0 = Pack(b, g, r, masks[0]), v1 = Pack(b, g, r, masks[1]), v2 = Pack(b, g, r, masks[2]);
    Avx2Lanes::StoreAt(out, _mm256_permute2x128_si256(v0, v1, 0x20));
    Avx2Lanes::StoreAt(out + 32, _mm256_permute2x128_si256(v2, v0, 0x30));
    Avx2Lanes::StoreAt(out + 64, _mm256_permute2x128_si256(v1, v2, 0x31));
  }
};

}  // namespace

DemosaicRowFunction DemosaicRowAvx2(int32_t sampleBytes, int32_t redColParity, int32_t outBytes) {
  return sampleBytes == 1 ? DemosaicRowFor<Avx2Lanes<uint8_t>>(redColParity, outBytes)
                          : DemosaicRowFor<Avx2Lanes<uint16_t>>(redColParity, outBytes);
}

#pragma GCC pop_options
#else
DemosaicRowFunction DemosaicRowAvx2(int32_t, int32_t, int32_t) { return nullptr; }
#endif
