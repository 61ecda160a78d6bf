// The block kernel of the hue/saturation filter built for AVX-512 with byte
// permutes: 64 pixels a step, one per byte lane. Channels are split from
// the interleaved samples and joined back with two-register byte permutes;
// the rotation runs on bytes with mask registers choosing sectors, and only
// the two products (the position within the sector and the rise q) widen
// to 16-bit lanes. 256-entry byte tables (the chroma scale, the bytes of
// 0xFF0000 / C, the curve after hue) take two permutes and a select on
// bit 7 of the index. A row's last, partial step loads and stores under
// masks, so the kernel finishes every row. The library calls it when the
// processor has AVX-512 with VBMI. Headers before the target switch stay
// baseline.
#include <algorithm>
#include <array>
#include <cstdint>

#include "imaging/filter_tables.h"
#include "imaging/force_inline.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX512_KERNELS
ZINTOR_BEGIN_AVX512
#include <immintrin.h>

#include "imaging/byte_table_avx512.h"
#include "imaging/hue_rotate_rows.h"

namespace {

constexpr int kPixels = 64;  // one step, one pixel per byte lane
constexpr int kLanes = 64;   // bytes of a register
constexpr int kWords = 32;   // 16-bit lanes of a register

using Index = std::array<uint8_t, kLanes>;

// Byte lane of sample u (0..63) of a register's 64: where it is loaded for
// 8-bit samples; for 16-bit ones where packus_epi16 narrows two registers
// of words to (and unpacklo/hi_epi8 widen back from): the first register's
// words to bytes 0..7 of each 128-bit lane, the second's to bytes 8..15.
template <typename Sample>
constexpr int LaneOf(int u) {
  if constexpr (sizeof(Sample) == 1) return u;
  const int half = u / kWords, w = u % kWords;
  return 16 * (w / 8) + 8 * half + w % 8;
}

template <typename Sample>
constexpr int SampleAt(int lane) {
  if constexpr (sizeof(Sample) == 1) return lane;
  return kWords * (lane % 16 / 8) + 8 * (lane / 16) + lane % 8;
}

// Permute of the step's `kStep` registers of 8-bit samples. Split: channel
// ch of pixel i from sample kStep x i + ch; registers 0 and 1 by two-register
// permute, lanes in `mask` from registers 2 (and 3). Join: register j from
// the channels, B and G by two-register permute on the lanes of `mask`, R
// on those of `red`; the fourth channel stays 0.
struct Permute {
  Index index{};
  uint64_t mask = 0, red = 0;
};

template <typename Sample, int kStep>
struct Layout {
  static constexpr Permute SplitOf(int ch) {
    Permute m;
    for (int i = 0; i < kPixels; ++i) {
      const int t = kStep * i + ch, reg = t / kLanes;
      m.index[i] = static_cast<uint8_t>(LaneOf<Sample>(t % kLanes) | (reg & 1) << 6);
      if (reg >= 2) m.mask |= uint64_t{1} << i;
    }
    return m;
  }
  static constexpr Permute JoinOf(int reg) {
    Permute m;
    for (int lane = 0; lane < kLanes; ++lane) {
      const int t = kLanes * reg + SampleAt<Sample>(lane), i = t / kStep, ch = t % kStep;
      m.index[lane] = static_cast<uint8_t>(i | (ch == 1) << 6);
      if (ch < 2) m.mask |= uint64_t{1} << lane;
      if (ch == 2) m.red |= uint64_t{1} << lane;
    }
    return m;
  }
  static constexpr std::array<Permute, 3> kSplit = {SplitOf(0), SplitOf(1), SplitOf(2)};
  static constexpr std::array<Permute, kStep> MakeJoin() {
    std::array<Permute, kStep> all{};
    for (int reg = 0; reg < kStep; ++reg) all[reg] = JoinOf(reg);
    return all;
  }
  static constexpr std::array<Permute, kStep> kJoin = MakeJoin();
};

// Bytes 2k + 1 of the words of `low` (from unpacklo_epi8) and `high` (from
// unpackhi_epi8) back in the lanes the bytes were unpacked from.
constexpr Index HighBytesIndex() {
  Index m{};
  for (int lane = 0; lane < kLanes; ++lane) {
    const int word = 8 * (lane / 16) + lane % 8;
    m[lane] = static_cast<uint8_t>((lane % 16 >= 8 ? kLanes : 0) + 2 * word + 1);
  }
  return m;
}

// Byte 0 of the 32 words of 32 bits of two registers (indices 4j of both).
constexpr Index QuarterIndex() {
  Index m{};
  for (int lane = 0; lane < kLanes; ++lane) m[lane] = static_cast<uint8_t>(4 * (lane % 32));
  return m;
}

// What each channel takes in a sector (0..11): bit ch the top value n + w,
// bit 3 + ch the middle one; bit 6 says the middle value rises (n + q)
// rather than falls (n + w - q). By shuffle of the sector, the same in each
// 128-bit lane.
constexpr int kTopBit = 1, kMiddleBit = 8, kRisingBit = 64;

constexpr Index SectorCodes() {
  Index m{};
  for (int lane = 0; lane < kLanes; ++lane) {
    const int sector = lane % 16 % kHueSectors;
    int code = sector % 2 ? kRisingBit : 0;
    for (int ch = 0; ch < 3; ++ch) {
      if (kHueParts[sector][ch] == HuePart::kTop) code |= kTopBit << ch;
      if (kHueParts[sector][ch] == HuePart::kMiddle) code |= kMiddleBit << ch;
    }
    m[lane] = static_cast<uint8_t>(code);
  }
  return m;
}

constexpr Index kHighBytes = HighBytesIndex();
constexpr Index kQuarter = QuarterIndex();
constexpr Index kSectorCodes = SectorCodes();
constexpr uint64_t kUpperHalf = ~uint64_t{0} << 32;

ZINTOR_ALWAYS_INLINE __m512i Load(const Index& m) { return _mm512_loadu_si512(m.data()); }
ZINTOR_ALWAYS_INLINE __m512i Bytes(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }

// Bytes 0, 1 and 2 of the 256 entries of `t` as tables (`kBytes` of them);
// with kAtMost255 the entries (all below 65536) are first limited to 255.
template <int kBytes, bool kAtMost255>
void FillFromWords(const int32_t* t, ByteTable* out) {
  const __m512i quarter = Load(kQuarter), limit = _mm512_set1_epi32(255);
  for (int k = 0; k < 4; ++k) {
    __m512i w[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm512_loadu_si512(t + kLanes * k + 16 * i);
      if constexpr (kAtMost255) w[i] = _mm512_min_epu16(w[i], limit);  // the high words are 0 either way
    }
    for (int b = 0; b < kBytes; ++b) {
      const __m512i index = _mm512_add_epi8(quarter, Bytes(b));
      out[b].part[k] = _mm512_mask_blend_epi8(kUpperHalf, _mm512_permutex2var_epi8(w[0], index, w[1]),
                                              _mm512_permutex2var_epi8(w[2], index, w[3]));
    }
  }
}

// The tables of a row: the chroma scale S(C) limited to 255 (it only
// meets a bound below 256), the bytes of 0xFF0000 / C, and the curve
// after hue (low and high bytes) when one follows.
struct Tables {
  ByteTable chroma;
  ByteTable reciprocal[3];
  ByteTable after[2];
};

// The settings of a row as byte lanes.
struct Settings {
  __m512i fraction;
  __m512i limit;                // 255 - fraction: a position from here on carries into the next sector
  __m512i from1, from3, from5;  // the sector bases 1, 3, 5 plus the whole sectors of the offset
  explicit Settings(const HueRowParams& h)
      : fraction(Bytes(h.fraction)),
        limit(Bytes(kHueSectorSteps - h.fraction)),
        from1(Bytes(1 + h.sectors)),
        from3(Bytes(3 + h.sectors)),
        from5(Bytes(5 + h.sectors)) {}
};

// Byte lanes as 16-bit lanes: (first byte, second byte) from the lower
// eight bytes of each 128-bit lane, or the upper eight.
ZINTOR_ALWAYS_INLINE __m512i Low(__m512i a, __m512i b) { return _mm512_unpacklo_epi8(a, b); }
ZINTOR_ALWAYS_INLINE __m512i High(__m512i a, __m512i b) { return _mm512_unpackhi_epi8(a, b); }
ZINTOR_ALWAYS_INLINE __m512i HighBytes(__m512i low, __m512i high) {
  return _mm512_permutex2var_epi8(low, Load(kHighBytes), high);
}

// (p x R + 0x8000) >> 16 for R = 0xFF0000 / C given as bytes r0, r1, r2,
// and p at most C, so the result is at most 255. With B = (256p x (r0 +
// 256 r1)) >> 16 = (p x (r0 + 256 r1)) >> 8 the result is ((B + 128) >> 8)
// + p x r2 = (B + 128 + 256 p x r2) >> 8: p x r2 is at most the result, so
// the low word of 256p x r2 is all of it, and the sum stays below 65536.
ZINTOR_ALWAYS_INLINE __m512i Position(__m512i p, const __m512i (&r)[3]) {
  const __m512i zero = _mm512_setzero_si512(), half = _mm512_set1_epi16(128);
  const auto part = [&](__m512i p256, __m512i low, __m512i high) {
    return _mm512_add_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(p256, low), _mm512_mullo_epi16(p256, high)), half);
  };
  return HighBytes(part(Low(zero, p), Low(r[0], r[1]), Low(r[2], zero)),
                   part(High(zero, p), High(r[0], r[1]), High(r[2], zero)));
}

// (w x v + 128) >> 8 for w and v of 0..255.
ZINTOR_ALWAYS_INLINE __m512i Rise(__m512i w, __m512i v) {
  const __m512i zero = _mm512_setzero_si512(), half = _mm512_set1_epi16(128);
  return HighBytes(_mm512_add_epi16(_mm512_mullo_epi16(Low(w, zero), Low(v, zero)), half),
                   _mm512_add_epi16(_mm512_mullo_epi16(High(w, zero), High(v, zero)), half));
}

// The steps of RotateBlock on 64 pixels of 8-bit channels (B, G, R in,
// new values out), every value within a byte: with L = hi + lo as its low
// byte and a carry, and the width w (which equals the new chroma).
ZINTOR_ALWAYS_INLINE void Rotate(__m512i (&bgr)[3], const Settings& k, const Tables& t) {
  const __m512i b = bgr[0], g = bgr[1], r = bgr[2];
  const __m512i ones = Bytes(-1), one = Bytes(1);
  const __mmask64 greenFirst = _mm512_cmpgt_epu8_mask(g, r);
  const __m512i candidate = _mm512_max_epu8(r, g);
  const __mmask64 blueTop = _mm512_cmpgt_epu8_mask(b, candidate);
  const __m512i hi = _mm512_max_epu8(candidate, b), lo = _mm512_min_epu8(_mm512_min_epu8(r, g), b);
  const __m512i c = _mm512_sub_epi8(hi, lo);
  // The position is minuend - subtrahend, plus C where that is below 0.
  const __m512i minuend = _mm512_mask_mov_epi8(_mm512_mask_blend_epi8(greenFirst, g, b), blueTop, r);
  const __m512i subtrahend = _mm512_mask_mov_epi8(_mm512_mask_blend_epi8(greenFirst, b, r), blueTop, g);
  const __mmask64 wrap = _mm512_cmplt_epu8_mask(minuend, subtrahend);
  const __m512i difference = _mm512_sub_epi8(minuend, subtrahend);
  const __m512i p = _mm512_mask_add_epi8(difference, wrap, difference, c);
  __m512i sector = _mm512_mask_mov_epi8(_mm512_mask_blend_epi8(greenFirst, k.from1, k.from3), blueTop, k.from5);
  sector = _mm512_mask_sub_epi8(sector, wrap, sector, one);

  const __mmask64 upper = _mm512_movepi8_mask(c);
  const __m512i sum = _mm512_add_epi8(hi, lo);                                           // L modulo 256
  const __mmask64 carried = _mm512_cmpgt_epu8_mask(lo, _mm512_xor_si512(hi, ones));      // L of 256 and up
  const __m512i lid = _mm512_mask_sub_epi8(sum, carried, ones, sum);                     // 511 - L there
  const __m512i w = _mm512_min_epu8(t.chroma.Look(c, upper), lid);
  // n = (L - w) >> 1: the average of sum and 255 - w is (sum - w) / 2 + 128
  // floored, which is n where L has carried and n + 128 where not.
  const __m512i half = _mm512_avg_epu8(sum, _mm512_xor_si512(w, ones));
  const __m512i n = _mm512_mask_mov_epi8(_mm512_xor_si512(half, Bytes(0x80)), carried, half);
  const __m512i top = _mm512_add_epi8(n, w);

  const __m512i reciprocal[3] = {t.reciprocal[0].Look(c, upper), t.reciprocal[1].Look(c, upper),
                                 t.reciprocal[2].Look(c, upper)};
  const __m512i position = Position(p, reciprocal);
  const __mmask64 carry = _mm512_cmpge_epu8_mask(position, k.limit);
  const __m512i v =
      _mm512_mask_sub_epi8(_mm512_add_epi8(position, k.fraction), carry, position, k.limit);
  sector = _mm512_mask_add_epi8(sector, carry, sector, one);
  const __m512i q = Rise(w, v);

  // C = 0 gives w = q = 0, so gray stays n, n, n whatever the sector.
  const __m512i code = _mm512_shuffle_epi8(Load(kSectorCodes), sector);
  const __mmask64 rising = _mm512_test_epi8_mask(code, Bytes(kRisingBit));
  const __m512i middle = _mm512_mask_blend_epi8(rising, _mm512_sub_epi8(top, q), _mm512_add_epi8(n, q));
  for (int ch = 0; ch < 3; ++ch) {
    const __m512i part =
        _mm512_mask_mov_epi8(n, _mm512_test_epi8_mask(code, Bytes(kMiddleBit << ch)), middle);
    bgr[ch] = _mm512_mask_mov_epi8(part, _mm512_test_epi8_mask(code, Bytes(kTopBit << ch)), top);
  }
}

// Masks of the first `n` of `lanes` lanes (all of them for a whole step).
ZINTOR_ALWAYS_INLINE uint64_t First(int32_t n, int32_t lanes) {
  return _bzhi_u64(~uint64_t{0}, static_cast<uint32_t>(std::clamp(n, 0, lanes)));
}

// Register `reg` of a step's samples, of which `samples` are in the row.
template <bool kTail>
ZINTOR_ALWAYS_INLINE __m512i LoadSamples(const uint8_t* s, int reg, int32_t samples) {
  if constexpr (kTail) return _mm512_maskz_loadu_epi8(First(samples - kLanes * reg, kLanes), s + kLanes * reg);
  return _mm512_loadu_si512(s + kLanes * reg);
}
template <bool kTail>
ZINTOR_ALWAYS_INLINE __m512i LoadSamples(const uint16_t* s, int reg, int32_t samples) {
  if constexpr (kTail)
    return _mm512_maskz_loadu_epi16(static_cast<__mmask32>(First(samples - kWords * reg, kWords)), s + kWords * reg);
  return _mm512_loadu_si512(s + kWords * reg);
}
template <bool kTail>
ZINTOR_ALWAYS_INLINE void StoreSamples(uint8_t* d, int reg, int32_t samples, __m512i v) {
  if constexpr (kTail)
    _mm512_mask_storeu_epi8(d + kLanes * reg, First(samples - kLanes * reg, kLanes), v);
  else
    _mm512_storeu_si512(d + kLanes * reg, v);
}
template <bool kTail>
ZINTOR_ALWAYS_INLINE void StoreSamples(uint16_t* d, int reg, int32_t samples, __m512i v) {
  if constexpr (kTail)
    _mm512_mask_storeu_epi16(d + kWords * reg, static_cast<__mmask32>(First(samples - kWords * reg, kWords)), v);
  else
    _mm512_storeu_si512(d + kWords * reg, v);
}

// The channels (B, G, R) of a step as bytes, pixel i in lane i; 16-bit
// samples shifted down and saturated at 255 first.
template <typename Sample, int kStep, bool kTail>
ZINTOR_ALWAYS_INLINE void Split(const Sample* s, int32_t samples, __m512i (&bgr)[3], __m128i down) {
  using L = Layout<Sample, kStep>;
  __m512i reg[kStep];
  for (int j = 0; j < kStep; ++j) {
    if constexpr (sizeof(Sample) == 1) {
      reg[j] = LoadSamples<kTail>(s, j, samples);
    } else {
      const __m512i top = _mm512_set1_epi16(255);
      const auto narrow = [&](int at) {
        return _mm512_min_epu16(_mm512_srl_epi16(LoadSamples<kTail>(s, at, samples), down), top);
      };
      reg[j] = _mm512_packus_epi16(narrow(2 * j), narrow(2 * j + 1));
    }
  }
  for (int ch = 0; ch < 3; ++ch) {
    const Permute& m = L::kSplit[ch];
    const __m512i index = Load(m.index);
    const __m512i first = _mm512_permutex2var_epi8(reg[0], index, reg[1]);
    if constexpr (kStep == 3)
      bgr[ch] = _mm512_mask_permutexvar_epi8(first, m.mask, index, reg[2]);
    else
      bgr[ch] = _mm512_mask_blend_epi8(m.mask, first, _mm512_permutex2var_epi8(reg[2], index, reg[3]));
  }
}

// Register `reg` of the joined samples from channel bytes.
template <typename Sample, int kStep>
ZINTOR_ALWAYS_INLINE __m512i JoinRegister(const __m512i (&bgr)[3], int reg) {
  const Permute& m = Layout<Sample, kStep>::kJoin[reg];
  const __m512i index = Load(m.index);
  // Three channels fill every lane; with four, the lanes of the fourth stay 0.
  const __m512i blueGreen = kStep == 3 ? _mm512_permutex2var_epi8(bgr[0], index, bgr[1])
                                       : _mm512_maskz_permutex2var_epi8(m.mask, bgr[0], index, bgr[1]);
  return _mm512_mask_permutexvar_epi8(blueGreen, m.red, index, bgr[2]);
}

// Stores a step from its new channels: through the curve's tables when
// mapped (bytes, or low and high bytes of words), else as they are or
// widened and shifted back up.
template <typename Sample, int kStep, bool kMapped, bool kTail>
ZINTOR_ALWAYS_INLINE void Join(Sample* d, int32_t samples, const __m512i (&bgr)[3], const Tables& t,
                               __m128i down) {
  constexpr int kPlanes = kMapped ? static_cast<int>(sizeof(Sample)) : 1;
  __m512i plane[kPlanes][3];
  for (int ch = 0; ch < 3; ++ch) {
    if constexpr (kMapped) {
      const __mmask64 upper = _mm512_movepi8_mask(bgr[ch]);
      for (int k = 0; k < kPlanes; ++k) plane[k][ch] = t.after[k].Look(bgr[ch], upper);
    } else {
      plane[0][ch] = bgr[ch];
    }
  }
  for (int reg = 0; reg < kStep; ++reg) {
    const __m512i low = JoinRegister<Sample, kStep>(plane[0], reg);
    if constexpr (sizeof(Sample) == 1) {
      StoreSamples<kTail>(d, reg, samples, low);
    } else {
      const __m512i high = kMapped ? JoinRegister<Sample, kStep>(plane[kPlanes - 1], reg) : _mm512_setzero_si512();
      __m512i first = Low(low, high), second = High(low, high);
      if constexpr (!kMapped) first = _mm512_sll_epi16(first, down), second = _mm512_sll_epi16(second, down);
      StoreSamples<kTail>(d, 2 * reg, samples, first);
      StoreSamples<kTail>(d, 2 * reg + 1, samples, second);
    }
  }
}

// `kSteps` steps of `pixels` pixels in all, loaded before any is rotated
// and rotated before any is stored, which keeps more of the loads ahead.
template <typename Sample, int kStep, bool kMapped, bool kTail, int kSteps = 1>
ZINTOR_ALWAYS_INLINE void Steps(const Sample* src, Sample* dst, int32_t pixels, const Settings& k, const Tables& t,
                                __m128i down) {
  constexpr int32_t kSamples = kPixels * kStep;
  const int32_t samples = pixels * kStep;
  __m512i bgr[kSteps][3];
  for (int i = 0; i < kSteps; ++i) Split<Sample, kStep, kTail>(src + i * kSamples, samples, bgr[i], down);
  for (int i = 0; i < kSteps; ++i) Rotate(bgr[i], k, t);
  for (int i = 0; i < kSteps; ++i) Join<Sample, kStep, kMapped, kTail>(dst + i * kSamples, samples, bgr[i], t, down);
}

template <typename Sample, int kStep, bool kMapped>
ZINTOR_FLATTEN void RowAvx512(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  const __m128i down = _mm_cvtsi32_si128(h.down);
  const Settings k(h);
  Tables t;
  FillFromWords<1, true>(h.chroma, &t.chroma);
  FillFromWords<3, false>(h.reciprocals, t.reciprocal);
  if constexpr (kMapped)
    for (int i = 0; i < static_cast<int>(sizeof(Sample)); ++i) t.after[i].Fill(h.afterBytes + i * kByteTableSize);
  // Groups of two steps, of four for 16-bit samples (whose loads and
  // stores take twice the registers), then single steps and the tail.
  constexpr int kGroup = sizeof(Sample) == 1 ? 2 : 4;
  int32_t x = 0;
  for (; x + kGroup * kPixels <= count; x += kGroup * kPixels)
    Steps<Sample, kStep, kMapped, false, kGroup>(src + x * kStep, dst + x * kStep, kGroup * kPixels, k, t, down);
  for (; x + kPixels <= count; x += kPixels)
    Steps<Sample, kStep, kMapped, false>(src + x * kStep, dst + x * kStep, kPixels, k, t, down);
  if (x < count) Steps<Sample, kStep, kMapped, true>(src + x * kStep, dst + x * kStep, count - x, k, t, down);
}

template <typename Sample, int kStep>
int32_t RowBlocksAvx512(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  return RunBlocks<1, Sample>(RowAvx512<Sample, kStep, true>, RowAvx512<Sample, kStep, false>, src, dst, count, h);
}

}  // namespace

HueRowBlocks8 HueRowBlocksAvx512(const uint8_t*, int32_t step) {
  return step == 4 ? RowBlocksAvx512<uint8_t, 4> : RowBlocksAvx512<uint8_t, 3>;
}
HueRowBlocks16 HueRowBlocksAvx512(const uint16_t*, int32_t step) {
  return step == 4 ? RowBlocksAvx512<uint16_t, 4> : RowBlocksAvx512<uint16_t, 3>;
}
ZINTOR_END_AVX512
#else
#include "imaging/hue_rotate_rows.h"

HueRowBlocks8 HueRowBlocksAvx512(const uint8_t*, int32_t) { return nullptr; }
HueRowBlocks16 HueRowBlocksAvx512(const uint16_t*, int32_t) { return nullptr; }
#endif
