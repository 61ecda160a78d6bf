// The block kernel of the hue/saturation filter built for AVX2: sixteen
// pixels per block in 16-bit lanes, channels split from the interleaved
// pixels with byte shuffles, the chroma scale as a multiplication and the
// reciprocal 0xFF0000 / C as a float division (exact, see Position32).
// Two blocks go through at once, one in each half of the registers. A tone
// curve after it is looked up on the 8-bit results with byte shuffles, a
// chunk of the row after the rotation.
// The library calls it when the processor has AVX2. Headers before the
// target switch stay baseline.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "imaging/filter_tables.h"
#include "imaging/force_inline.h"
#include "imaging/pixel_op.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#include "imaging/byte_table_avx2.h"
#include "imaging/hue_rotate_rows.h"

namespace {

constexpr int32_t kPixels = 16;  // one block, one pixel per 16-bit lane
constexpr int8_t kNone = -128;   // a shuffle index that yields 0

// Shuffle control for both 128-bit halves of a register.
using Mask = std::array<int8_t, 32>;

constexpr Mask Twice(const std::array<int8_t, 16>& half) {
  Mask m{};
  for (int j = 0; j < 32; ++j) m[j] = half[j % 16];
  return m;
}

// Shuffle of 16 bytes of 8-bit samples (piece `piece` of a block) that
// picks channel `ch` of the block's pixels, pixel i at byte i.
constexpr Mask SplitMask(int step, int ch, int piece) {
  std::array<int8_t, 16> m{};
  for (int j = 0; j < 16; ++j) {
    const int from = j * step + ch - 16 * piece;
    m[j] = from >= 0 && from < 16 ? static_cast<int8_t>(from) : kNone;
  }
  return Twice(m);
}

// The inverse: bytes of piece `piece` taken from channel `ch`; other
// channels and the fourth one give 0.
constexpr Mask JoinMask(int step, int ch, int piece) {
  std::array<int8_t, 16> m{};
  for (int j = 0; j < 16; ++j) {
    const int sample = 16 * piece + j;
    m[j] = sample % step == ch ? static_cast<int8_t>(sample / step) : kNone;
  }
  return Twice(m);
}

// Bytes of the three colour channels all ones, the fourth 0.
constexpr Mask ColourMask(int step) {
  std::array<int8_t, 16> m{};
  for (int j = 0; j < 16; ++j) m[j] = j % step < 3 ? -1 : 0;
  return Twice(m);
}

constexpr bool Used(const Mask& m) {
  for (int8_t i : m)
    if (i != kNone) return true;
  return false;
}

// Masks of a block of 8-bit samples, `kPieces` pieces of 16 bytes:
// [channel][piece]. Two blocks go through at once, the first in the lower
// halves of the registers; 16-bit samples are narrowed to this first.
template <int kStep>
struct Layout {
  static constexpr int kPieces = kPixels * kStep / 16;
  using Masks = std::array<std::array<Mask, kPieces>, 3>;
  static constexpr Masks Make(bool join) {
    Masks all{};
    for (int ch = 0; ch < 3; ++ch)
      for (int p = 0; p < kPieces; ++p) all[ch][p] = join ? JoinMask(kStep, ch, p) : SplitMask(kStep, ch, p);
    return all;
  }
  static constexpr Masks kSplit = Make(false);
  static constexpr Masks kJoin = Make(true);
};

ZINTOR_ALWAYS_INLINE __m256i Load(const Mask& m) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.data()));
}
ZINTOR_ALWAYS_INLINE __m256i Shuffle(__m256i v, const Mask& m) { return _mm256_shuffle_epi8(v, Load(m)); }
// Bytes of `table` by the indices in `index`.
ZINTOR_ALWAYS_INLINE __m256i Shuffle(const Mask& table, __m256i index) { return _mm256_shuffle_epi8(Load(table), index); }

// The OR of the shuffles of `from[i]` by masks[i] that pick anything,
// decided at compile time.
template <const auto& kMasks, int... kI>
ZINTOR_ALWAYS_INLINE __m256i Merge(const __m256i* from, std::integer_sequence<int, kI...>) {
  __m256i v = _mm256_setzero_si256();
  ((v = Used(kMasks[kI]) ? _mm256_or_si256(v, Shuffle(from[kI], kMasks[kI])) : v), ...);
  return v;
}

// 16 bytes at piece `p` of one or two blocks (the second `second` samples
// on), in the two halves; with one block both halves hold it.
template <typename Sample, int kBlocks>
ZINTOR_ALWAYS_INLINE __m256i LoadPiece(const Sample* s, int second, int p) {
  const auto* at = reinterpret_cast<const __m128i*>(s) + p;
  if constexpr (kBlocks == 2) return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + second) + p, at);
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(at));
}

template <typename Sample, int kBlocks>
ZINTOR_ALWAYS_INLINE void StorePiece(Sample* d, int second, int p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d) + p, _mm256_castsi256_si128(v));
  if constexpr (kBlocks == 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + second) + p, _mm256_extracti128_si256(v, 1));
}

// The channels (B, G, R) of one or two blocks as 8-bit values in 16-bit
// lanes: `low` holds pixels 0..7 of each block, `high` pixels 8..15.
template <typename Sample, int kStep, int kBlocks>
ZINTOR_ALWAYS_INLINE void Split(const Sample* s, __m256i (&low)[3], __m256i (&high)[3], __m128i down) {
  using L = Layout<kStep>;
  constexpr int kSecond = kPixels * kStep;
  __m256i piece[L::kPieces];
  for (int p = 0; p < L::kPieces; ++p) {
    if constexpr (sizeof(Sample) == 1) {
      piece[p] = LoadPiece<Sample, kBlocks>(s, kSecond, p);
    } else {
      const __m256i top = _mm256_set1_epi16(255);
      const auto narrow = [&](int at) {
        return _mm256_min_epu16(_mm256_srl_epi16(LoadPiece<Sample, kBlocks>(s, kSecond, at), down), top);
      };
      piece[p] = _mm256_packus_epi16(narrow(2 * p), narrow(2 * p + 1));
    }
  }
  const auto seq = std::make_integer_sequence<int, L::kPieces>();
  const __m256i channel[3] = {Merge<L::kSplit[0]>(piece, seq), Merge<L::kSplit[1]>(piece, seq),
                              Merge<L::kSplit[2]>(piece, seq)};
  for (int c = 0; c < 3; ++c) {
    low[c] = _mm256_unpacklo_epi8(channel[c], _mm256_setzero_si256());
    high[c] = _mm256_unpackhi_epi8(channel[c], _mm256_setzero_si256());
  }
}

ZINTOR_ALWAYS_INLINE __m256i Select(__m256i mask, __m256i v) { return _mm256_and_si256(mask, v); }
ZINTOR_ALWAYS_INLINE __m256i Lanes(int32_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }

// ((p x (0xFF0000 / C) + 0x8000) >> 16) for eight 32-bit lanes. The float
// quotient truncates to the integer one: 0xFF0000 and C are exact floats,
// the quotient q = 0xFF0000 / C is below 2^24 and rounds by at most
// q x 2^-24 < 1 / C, while a quotient that is no integer lies at least 1 / C
// below the next one, so rounding never reaches it. p x (0xFF0000 / C) is
// at most 0xFF0000, so the 32-bit product is exact too.
ZINTOR_ALWAYS_INLINE __m256i Position32(__m256i p, __m256i c) {
  const __m256i reciprocal =
      _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(static_cast<float>(kHueReciprocalNumerator)),
                                        _mm256_cvtepi32_ps(c)));
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(p, reciprocal), _mm256_set1_epi32(0x8000)), 16);
}

// The same for sixteen 16-bit lanes (C of 0 counts as 1: p is 0 there).
ZINTOR_ALWAYS_INLINE __m256i Position(__m256i p, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i divisor = _mm256_max_epi16(c, _mm256_set1_epi16(1));
  const __m256i lo = Position32(_mm256_unpacklo_epi16(p, zero), _mm256_unpacklo_epi16(divisor, zero));
  const __m256i hi = Position32(_mm256_unpackhi_epi16(p, zero), _mm256_unpackhi_epi16(divisor, zero));
  return _mm256_packus_epi32(lo, hi);
}

// Whether a channel takes `part` of the pixel's values in a sector (0..11):
// masks of all ones per byte, by shuffle of the sector.
constexpr Mask SectorMask(int ch, HuePart part) {
  std::array<int8_t, 16> m{};
  for (int i = 0; i < 16; ++i) m[i] = kHueParts[i % kHueSectors][ch] == part ? -1 : 0;
  return Twice(m);
}

constexpr Mask OddMask() {
  std::array<int8_t, 16> m{};
  for (int i = 0; i < 16; ++i) m[i] = i % 2 ? -1 : 0;
  return Twice(m);
}

constexpr Mask kTopOf[3] = {SectorMask(0, HuePart::kTop), SectorMask(1, HuePart::kTop),
                            SectorMask(2, HuePart::kTop)};
constexpr Mask kMiddleOf[3] = {SectorMask(0, HuePart::kMiddle), SectorMask(1, HuePart::kMiddle),
                               SectorMask(2, HuePart::kMiddle)};
constexpr Mask kOdd = OddMask();
constexpr Mask kColours4 = ColourMask(4);

// The settings of a row as lanes.
struct Settings {
  __m256i fraction;
  __m256i from1, from3, from5;  // the sector bases 1, 3, 5 plus the whole sectors of the offset
  __m256i chromaWhole;          // all ones when the chroma factor is 256ths above 256
  __m256i chromaPart;           // the factor modulo 256, times 2^7 (Round8)
  explicit Settings(const HueRowParams& h) {
    const int32_t factor = h.chromaScale >> 8;  // 1..511: S(c) = (c x factor + 128) >> 8
    fraction = Lanes(h.fraction);
    from1 = Lanes(1 + h.sectors), from3 = Lanes(3 + h.sectors), from5 = Lanes(5 + h.sectors);
    chromaWhole = Lanes(factor >= 256 ? -1 : 0);
    chromaPart = Lanes((factor & 255) << 7);
  }
};

// What a pixel's channels are made of: the new minimum n, the width w, the
// rise q within the sector and the sector (0..11, taken modulo 6).
struct Parts {
  __m256i n, w, q, sector;
};

// (a x b + 128) >> 8 for a and b of 0..255, given b x 2^7: the rounding
// high product of a and b x 2^7 is (a x b x 2^7 + 2^14) >> 15.
ZINTOR_ALWAYS_INLINE __m256i Round8(__m256i a, __m256i b128) { return _mm256_mulhrs_epi16(a, b128); }

// Sixteen pixels of 8-bit channels; the steps of RotateBlock, lane by lane,
// every intermediate within 16 bits.
ZINTOR_ALWAYS_INLINE Parts Rotate(const __m256i (&bgr)[3], const Settings& k) {
  const __m256i b = bgr[0], g = bgr[1], r = bgr[2];
  const __m256i hi = _mm256_max_epi16(_mm256_max_epi16(r, g), b), lo = _mm256_min_epi16(_mm256_min_epi16(r, g), b);
  const __m256i c = _mm256_sub_epi16(hi, lo), l = _mm256_add_epi16(hi, lo);
  const __m256i greenFirst = _mm256_cmpgt_epi16(g, r);
  const __m256i candidate = _mm256_max_epi16(r, g);
  __m256i sector = _mm256_blendv_epi8(k.from1, k.from3, greenFirst);
  __m256i pos = _mm256_blendv_epi8(_mm256_sub_epi16(g, b), _mm256_sub_epi16(b, r), greenFirst);
  const __m256i blueTop = _mm256_cmpgt_epi16(b, candidate);
  sector = _mm256_blendv_epi8(sector, k.from5, blueTop);
  pos = _mm256_blendv_epi8(pos, _mm256_sub_epi16(r, g), blueTop);
  const __m256i wrap = _mm256_cmpgt_epi16(_mm256_setzero_si256(), pos);
  const __m256i p = _mm256_add_epi16(pos, Select(wrap, c));

  const __m256i chroma = _mm256_add_epi16(Select(k.chromaWhole, c), Round8(c, k.chromaPart));
  const __m256i lid = _mm256_min_epi16(l, _mm256_sub_epi16(Lanes(511), l));  // L below 256, else 511 - L
  const __m256i scaled = _mm256_min_epi16(chroma, lid);
  const __m256i n = _mm256_srli_epi16(_mm256_sub_epi16(l, scaled), 1);
  const __m256i w = _mm256_sub_epi16(_mm256_srli_epi16(_mm256_add_epi16(l, scaled), 1), n);
  __m256i v = _mm256_add_epi16(Position(p, c), k.fraction);
  const __m256i carry = _mm256_cmpgt_epi16(v, Lanes(kHueSectorSteps - 1));
  v = _mm256_sub_epi16(v, Select(carry, Lanes(kHueSectorSteps)));
  const __m256i q = Round8(w, _mm256_slli_epi16(v, 7));
  // wrap and carry are -1 where they apply
  return Parts{n, w, q, _mm256_sub_epi16(_mm256_add_epi16(sector, wrap), carry)};
}

// The new B, G, R of a block pair as bytes (in the order Split found them)
// from the parts of its two halves: each channel is n + w, the middle value
// or n by sector, the middle one n + q in odd sectors and n + w - q in even.
ZINTOR_ALWAYS_INLINE void Combine(const Parts& low, const Parts& high, __m256i (&bgr)[3]) {
  const __m256i n = _mm256_packus_epi16(low.n, high.n), w = _mm256_packus_epi16(low.w, high.w);
  const __m256i q = _mm256_packus_epi16(low.q, high.q), sector = _mm256_packus_epi16(low.sector, high.sector);
  const __m256i top = _mm256_add_epi8(n, w);  // every sum and difference here stays within 0..255
  const __m256i middle = _mm256_add_epi8(n, _mm256_blendv_epi8(_mm256_sub_epi8(w, q), q, Shuffle(kOdd, sector)));
  for (int ch = 0; ch < 3; ++ch)
    bgr[ch] = _mm256_blendv_epi8(_mm256_blendv_epi8(n, middle, Shuffle(kMiddleOf[ch], sector)), top,
                                 Shuffle(kTopOf[ch], sector));
}

// Stores one or two blocks from their new channels: the pixels joined, as
// bytes or widened and shifted back up to words.
template <typename Sample, int kStep, int kBlocks>
ZINTOR_ALWAYS_INLINE void Join(Sample* d, const __m256i (&bgr)[3], __m128i down) {
  using L = Layout<kStep>;
  constexpr int kSecond = kPixels * kStep;
  const auto seq = std::make_integer_sequence<int, 3>();
  const auto piece = [&]<int kP>() {
    static constexpr std::array<Mask, 3> kMasks = {L::kJoin[0][kP], L::kJoin[1][kP], L::kJoin[2][kP]};
    const __m256i v = Merge<kMasks>(bgr, seq);
    if constexpr (sizeof(Sample) == 1) {
      StorePiece<Sample, kBlocks>(d, kSecond, kP, v);
    } else {
      const __m256i zero = _mm256_setzero_si256();
      StorePiece<Sample, kBlocks>(d, kSecond, 2 * kP, _mm256_sll_epi16(_mm256_unpacklo_epi8(v, zero), down));
      StorePiece<Sample, kBlocks>(d, kSecond, 2 * kP + 1, _mm256_sll_epi16(_mm256_unpackhi_epi8(v, zero), down));
    }
  };
  [&]<int... kP>(std::integer_sequence<int, kP...>) {
    (piece.template operator()<kP>(), ...);
  }(std::make_integer_sequence<int, L::kPieces>());
}

template <typename Sample, int kStep, int kBlocks, typename Out>
ZINTOR_ALWAYS_INLINE void Blocks(const Sample* src, Out* dst, const Settings& k, __m128i down) {
  __m256i low[3], high[3];  // B, G, R
  Split<Sample, kStep, kBlocks>(src, low, high, down);
  __m256i bgr[3];
  Combine(Rotate(low, k), Rotate(high, k), bgr);
  Join<Out, kStep, kBlocks>(dst, bgr, down);
}

// The whole blocks of `count` pixels, to samples of the source's kind or,
// for a curve to follow, to their 8-bit values.
template <typename Sample, int kStep, typename Out>
ZINTOR_ALWAYS_INLINE void RotateBlocks(const Sample* src, Out* dst, int32_t count, const Settings& k, __m128i down) {
  int32_t x = 0;
  for (; x + 2 * kPixels <= count; x += 2 * kPixels) Blocks<Sample, kStep, 2>(src + x * kStep, dst + x * kStep, k, down);
  if (x + kPixels <= count) Blocks<Sample, kStep, 1>(src + x * kStep, dst + x * kStep, k, down);
}

// 16 or 32 8-bit values through the tables to samples (the fourth channel
// kept 0, as the table need not map 0 to 0).
template <typename Sample, int kStep, int kBytes>
ZINTOR_ALWAYS_INLINE void Curve(const uint8_t* s, Sample* d, const ByteTable* tables) {
  constexpr int kTables = sizeof(Sample);
  const __m256i x = kBytes == 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s))
                                 : _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  __m256i v[kTables];
  Look<kTables>(tables, x, v);
  if constexpr (kStep == 4)
    for (__m256i& t : v) t = _mm256_and_si256(t, Load(kColours4));
  if constexpr (kTables == 1) {
    if constexpr (kBytes == 32)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v[0]);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(v[0]));
  } else {
    // Words 0..7 and 16..23 in `first`, 8..15 and 24..31 in `second`.
    const __m256i first = _mm256_unpacklo_epi8(v[0], v[1]), second = _mm256_unpackhi_epi8(v[0], v[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(first, second, 0x20));
    if constexpr (kBytes == 32)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d) + 1, _mm256_permute2x128_si256(first, second, 0x31));
  }
}

// Pixels a curve follows in: the rotation's bytes land here, in the first-
// level cache, and the curve reads them back with its tables in registers,
// which the rotation's constants would otherwise push out.
constexpr int32_t kCurveChunk = 8 * 2 * kPixels;

template <typename Sample, int kStep, bool kMapped>
ZINTOR_FLATTEN void RowAvx2(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  const __m128i down = _mm_cvtsi32_si128(h.down);
  const Settings k(h);
  if constexpr (!kMapped) {
    RotateBlocks<Sample, kStep>(src, dst, count, k, down);
  } else {
    ByteTable tables[sizeof(Sample)];
    for (int t = 0; t < static_cast<int>(sizeof(Sample)); ++t) tables[t].Fill(h.afterBytes + t * kByteTableSize);
    alignas(32) uint8_t bytes[kCurveChunk * kStep];
    const int32_t whole = count / kPixels * kPixels;
    for (int32_t x = 0; x < whole; x += kCurveChunk) {
      const int32_t n = std::min(kCurveChunk, whole - x) * kStep;  // a multiple of 16
      RotateBlocks<Sample, kStep>(src + x * kStep, bytes, n / kStep, k, down);
      Sample* to = dst + x * kStep;
      int32_t i = 0;
      for (; i + 32 <= n; i += 32) Curve<Sample, kStep, 32>(bytes + i, to + i, tables);
      if (i < n) Curve<Sample, kStep, 16>(bytes + i, to + i, tables);
    }
  }
}

template <typename Sample, int kStep>
int32_t RowBlocksAvx2(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  return RunBlocks<kPixels, Sample>(RowAvx2<Sample, kStep, true>, RowAvx2<Sample, kStep, false>, src, dst, count, h);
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
