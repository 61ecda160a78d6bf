// Candidate tests of the hot-pixel filter on whole vectors of pixels,
// written once for any vector width (`Vector<16>` in the filter's file;
// `Vector<32>` in hot_pixel_filter_avx2.cpp, which includes this header
// after selecting its target; hot_pixel_filter_avx512.cpp has tests of its
// own on mask registers and shares the walk and the marking). Both tests
// mark bits in a row of 64-bit words, one per column.
#pragma once

#include <cstdint>

#include "imaging/demosaic_rows.h"
#include "imaging/force_inline.h"

// The five rows a pixel's candidate test reads, r-2 .. r+2.
template <typename Sample>
struct HotPixelRows {
  const Sample* row[5];
};

// Tests of columns [first, end) of the middle row, vectors only; nothing is
// marked when the range is narrower than one vector.
// 8-bit: a superset of the bright outliers (at least `threshold`, 1..256,
// above the mean); kRowUntested for a narrow range, else whether it marked
// any. 16-bit: the exact test (|P - mean| and |N - P| for the eight
// neighbours at least `threshold`, 1..65536); false for a narrow range.
// 16-bit reach: the pixels whose eight neighbours are all that far from P;
// false for a narrow range. Both: the exact test, and the reach in its
// own words.
enum class RowMarks { kRowUntested, kNone, kSome };
using HotPixelRow8 = RowMarks (*)(const HotPixelRows<uint8_t>& rows, int32_t first, int32_t end, int32_t threshold,
                              uint64_t* words);
using HotPixelRow16 = bool (*)(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                               uint64_t* words);
using HotPixelBoth16 = bool (*)(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                                uint64_t* words, uint64_t* reach);

struct HotPixelRowKernels {
  HotPixelRow8 maybeBright8;
  HotPixelRow16 isolated16;
  HotPixelRow16 reach16;
  HotPixelBoth16 isolatedReach16;
};

// The kernels of the AVX2 path, or null ones where it is not built.
HotPixelRowKernels HotPixelRowsAvx2();
// The kernels of the AVX-512 path, or null ones where it is not built.
HotPixelRowKernels HotPixelRowsAvx512();

#ifdef ZINTOR_DEMOSAIC_SSE2
#include <immintrin.h>

#include <cstring>

namespace hot_pixel_simd {

// Vectors of kWidth bytes (16: SSE2, 32: AVX2) as the compiler's generic
// vector types, so that one kernel serves each width; only the byte mask
// needs the instruction of its width.
template <int kWidth>
struct Vector {
  static constexpr int32_t kBytes = kWidth;
  typedef uint8_t U8 __attribute__((vector_size(kWidth)));
  typedef uint16_t U16 __attribute__((vector_size(kWidth)));
  template <class T>
  ZINTOR_ALWAYS_INLINE static T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  }
  // One bit per byte, its top bit.
  ZINTOR_ALWAYS_INLINE static uint32_t ByteMask(U8 v) {
    if constexpr (kWidth == 32)
      return static_cast<uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(v)));
    else
      return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
  }
};

// Marks the vector's bits from `column`; they may cross a word. A template
// of the vector type, so that each target's file has its own copy.
template <class V>
ZINTOR_ALWAYS_INLINE void MarkColumns(uint64_t* words, int32_t column, uint64_t bits, int32_t count) {
  const uint64_t value = count >= 64 ? bits : bits & ((uint64_t{1} << count) - 1);
  const int32_t word = column >> 6, shift = column & 63;
  words[word] |= value << shift;
  if (shift + count > 64) words[word + 1] |= value >> (64 - shift);
}

// Calls group(c) for vector starts covering [first, end); the last start
// moves back to end at `end`, so it may overlap the one before.
template <class V, int kLanes, class Group>
ZINTOR_ALWAYS_INLINE bool ForEachVector(int32_t first, int32_t end, Group&& group) {
  if (end - first < kLanes) return false;
  int32_t c = first;
  for (; c + kLanes <= end; c += kLanes) group(c);
  if (c < end) group(end - kLanes);
  return true;
}

template <class V, class U8 = typename V::U8>
ZINTOR_ALWAYS_INLINE U8 Quarter(const uint8_t* p) {
  return reinterpret_cast<U8>(V::template Load<typename V::U16>(p) >> 2) & 0x3F;
}

// The sum of the samples' quarters L is at most the mean, so P - L >=
// threshold holds for every bright outlier; with few outliers almost every
// vector stops here.
template <class V>
ZINTOR_ALWAYS_INLINE uint32_t MaybeBright8(const HotPixelRows<uint8_t>& rows, int32_t c, uint8_t limit) {
  using U8 = typename V::U8;
  const uint8_t* mid = rows.row[2] + c;
  const U8 low = Quarter<V>(mid - 2) + Quarter<V>(mid + 2) + Quarter<V>(rows.row[0] + c) + Quarter<V>(rows.row[4] + c);
  const U8 p = V::template Load<U8>(mid);
  const U8 excess = p - (p < low ? p : low);
  return V::ByteMask(reinterpret_cast<U8>(excess > limit));
}

template <class V>
RowMarks MarkMaybeBright8(const HotPixelRows<uint8_t>& rows, int32_t first, int32_t end, int32_t threshold,
                          uint64_t* words) {
  constexpr int32_t kLanes = V::kBytes;
  const auto limit = static_cast<uint8_t>(threshold - 1);
  bool some = false;
  const bool tested = ForEachVector<V, kLanes>(first, end, [&](int32_t c) {
    if (const uint32_t bits = MaybeBright8<V>(rows, c, limit)) {
      MarkColumns<V>(words, c, bits, kLanes);
      some = true;
    }
  });
  return !tested ? RowMarks::kRowUntested : some ? RowMarks::kSome : RowMarks::kNone;
}

template <class V, class U16 = typename V::U16>
ZINTOR_ALWAYS_INLINE U16 Min16(U16 x, U16 y) {
  return x < y ? x : y;
}

template <class V>
ZINTOR_ALWAYS_INLINE typename V::U16 Words(const uint16_t* p) {
  return V::template Load<typename V::U16>(p);
}

// Bit i of the result is bit 2i of `pairs`: one bit per 16-bit lane from the
// byte mask.
ZINTOR_ALWAYS_INLINE uint32_t EvenBits(uint32_t pairs) {
  uint32_t x = pairs & 0x55555555u;
  x = (x | x >> 1) & 0x33333333u;
  x = (x | x >> 2) & 0x0F0F0F0Fu;
  x = (x | x >> 4) & 0x00FF00FFu;
  return (x | x >> 8) & 0xFFFFu;
}

// The byte mask of the lanes of pixels c .. c + lanes - 1 whose eight
// neighbours are far from P. A sample is near P when it lies within P -/+
// step, bounds that saturate at the ends of the range, that is when its
// distance above the lower bound, wrapping, is at most the bounds' span;
// the eight distances meet in one minimum.
template <class V>
ZINTOR_ALWAYS_INLINE uint32_t RingFar16(const uint16_t* const* at, int32_t c, typename V::U16 p,
                                        typename V::U16 steps) {
  using U16 = typename V::U16;
  using U8 = typename V::U8;
  const U16 low = p - Min16<V>(p, steps), span = p + Min16<V>(steps, ~p) - low;
  const auto near = [&](int dy, int dx) { return Words<V>(at[dy] + c + dx) - low; };
  const auto min = [&](U16 x, U16 y) { return Min16<V>(x, y); };
  const U16 ring = min(min(min(near(-1, -1), near(-1, 0)), min(near(-1, 1), near(0, -1))),
                       min(min(near(0, 1), near(1, -1)), min(near(1, 0), near(1, 1))));
  return V::ByteMask(reinterpret_cast<U8>(ring > span));
}

// Bits of pixels c .. c + lanes - 1, in 16-bit lanes throughout: the mean
// sums quarters and the low bits apart. Unless kReach asks for the ring's
// bits too (in `reach`), the ring is read only where some pixel is far
// from its mean.
template <class V, bool kReach = false>
ZINTOR_ALWAYS_INLINE uint32_t Isolated16(const HotPixelRows<uint16_t>& rows, int32_t c, uint16_t step,
                                         uint32_t* reach = nullptr) {
  using U16 = typename V::U16;
  using U8 = typename V::U8;
  const uint16_t* const* at = rows.row + 2;  // at[dy] + c + dx: the sample dy rows, dx columns away
  const U16 p = Words<V>(at[0] + c);
  const U16 same[4] = {Words<V>(at[0] + c - 2), Words<V>(at[0] + c + 2), Words<V>(at[-2] + c), Words<V>(at[2] + c)};
  U16 quarters{}, rests{};
  for (const U16& v : same) {
    quarters += v >> 2;
    rests += v & 3;
  }
  const U16 steps = U16{} + step, mean = quarters + (rests >> 2);
  const uint32_t farFromMean =
      V::ByteMask(reinterpret_cast<U8>((p > mean ? p : mean) - Min16<V>(p, mean) > steps));
  if constexpr (kReach) {
    const uint32_t ringFar = RingFar16<V>(at, c, p, steps);
    *reach = EvenBits(ringFar);
    return EvenBits(farFromMean & ringFar);
  } else {
    if (!farFromMean) return 0;
    return EvenBits(farFromMean & RingFar16<V>(at, c, p, steps));
  }
}

// The exact test of a row, with its reach when kReach.
template <class V, bool kReach>
bool MarkIsolatedRow16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                       uint64_t* words, uint64_t* reach) {
  constexpr int32_t kLanes = V::kBytes / 2;
  const auto step = static_cast<uint16_t>(threshold - 1);
  // Marks without a test of the bits: a dense frame would guess them wrong.
  return ForEachVector<V, kLanes>(first, end, [&](int32_t c) {
    uint32_t ringFar;
    MarkColumns<V>(words, c, Isolated16<V, kReach>(rows, c, step, &ringFar), kLanes);
    if constexpr (kReach) MarkColumns<V>(reach, c, ringFar, kLanes);
  });
}

template <class V>
bool MarkIsolated16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                    uint64_t* words) {
  return MarkIsolatedRow16<V, false>(rows, first, end, threshold, words, nullptr);
}

template <class V>
bool MarkIsolatedReach16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                         uint64_t* words, uint64_t* reach) {
  return MarkIsolatedRow16<V, true>(rows, first, end, threshold, words, reach);
}

template <class V>
bool MarkReach16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                 uint64_t* words) {
  using U16 = typename V::U16;
  constexpr int32_t kLanes = V::kBytes / 2;
  const U16 steps = U16{} + static_cast<uint16_t>(threshold - 1);
  return ForEachVector<V, kLanes>(first, end, [&](int32_t c) {
    MarkColumns<V>(words, c, EvenBits(RingFar16<V>(rows.row + 2, c, Words<V>(rows.row[2] + c), steps)), kLanes);
  });
}

}  // namespace hot_pixel_simd
#endif
