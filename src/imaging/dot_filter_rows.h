// Row kernels of the dot filter: the marking pass, the repair of blocks
// with many marks and the whole-row selections and mark bits around them,
// written without branches so that the compiler turns them into vector
// code of the width the including file is built for (dot_filter.cpp:
// baseline; dot_filter_avx2.cpp after selecting its target;
// dot_filter_avx512.cpp for the plain scans at its vectors' ends).
// Everything here has internal linkage, so the builds never stand in for
// each other.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/force_inline.h"

#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)) && !defined(ZINTOR_NO_SIMD)
#include <immintrin.h>
#define ZINTOR_DOT_SCAN_VECTORS 1
#endif

// One row's samples from its first marked column on; `count` columns.
template <typename Sample>
struct DotMarkRow {
  const Sample* above;
  const Sample* row;
  const Sample* below;
  const Sample* hot;  // defect maps at the same byte offsets
  const Sample* dead;
  Sample* marks;      // the work map's row: 1 marked, 0 not
  // The work map's row a few below, the same columns, which the kernel may
  // ask for ahead of its marking; null when it is not this caller's.
  const Sample* ahead;
  Sample* full;  // stays 1 in columns every row so far has marked
  uint64_t* bits;  // DotMarkGroups(count) words of the marks as bits, where the kernels have no markBits
  int32_t threshold;
  int32_t count;
};

// One row of a block with many marks, every pointer from column 0. Columns
// first - 1 and end are unmarked, so every marked pixel between finds a
// sample on both sides.
template <typename Sample>
struct DotDenseRow {
  const Sample* marks;
  Sample* row;         // its marked pixels in [first, end) are repaired
  Sample* up;          // nearest unmarked sample above; left as the one at or above the row
  const Sample* down;  // nearest unmarked sample below
  Sample* left;        // scratch of the row's width: nearest unmarked at or left of a column
  int32_t first, end;
};

template <typename Sample>
struct DotRowKernels {
  int32_t (*mark)(const DotMarkRow<Sample>&);  // returns the number of pixels it marked
  void (*repair)(const DotDenseRow<Sample>&);
  // to[c] = samples[c] where open[c] and not marks[c], and open[c] stays 1
  // only where marked; returns the columns still open.
  int32_t (*takeOpen)(const Sample* marks, const Sample* samples, Sample* open, Sample* to, int32_t count);
  // to[c]: samples[c] where unmarked, else from[c].
  void (*carryUp)(const Sample* marks, const Sample* samples, const Sample* from, Sample* to, int32_t count);
  // bits[g] bit i: column g x kDotMarkGroup + i of the `count` is marked.
  // Null where `mark` leaves the bits instead.
  void (*markBits)(const Sample* marks, int32_t count, uint64_t* bits);
};

inline constexpr int32_t kDotMarkGroup = 64;  // columns of one word of mark bits
inline constexpr int32_t DotMarkGroups(int32_t count) { return (count + kDotMarkGroup - 1) / kDotMarkGroup; }

// The rows of the AVX2 and AVX-512 builds, or null ones where there is none.
DotRowKernels<uint8_t> DotRowsAvx2(const uint8_t*);
DotRowKernels<uint16_t> DotRowsAvx2(const uint16_t*);
DotRowKernels<uint8_t> DotRowsAvx512(const uint8_t*);
DotRowKernels<uint16_t> DotRowsAvx512(const uint16_t*);

namespace {

// (a + b + c + d) / 4 in the samples' width: quarters and low bits summed
// apart. Scalars and vectors alike.
template <class T>
ZINTOR_ALWAYS_INLINE T MeanOfFour(T a, T b, T c, T d) {
  return static_cast<T>((a >> 2) + (b >> 2) + (c >> 2) + (d >> 2) + (((a & 3) + (b & 3) + (c & 3) + (d & 3)) >> 2));
}

// For the vector kernels: the distance of each sample `own` of column c's
// vector from the mean of its four neighbours. `load` reads a register of
// samples (__m256i or __m512i) at a pointer, `subSat` subtracts with
// unsigned saturation, V is the register as a GCC vector of samples.
template <class V, typename Sample, class Register, class Load, class SubSat>
ZINTOR_ALWAYS_INLINE Register DotDistance(const DotMarkRow<Sample>& a, int32_t c, Register own, Load load,
                                          SubSat subSat) {
  const auto vector = [&](const Sample* p) { return reinterpret_cast<V>(load(p)); };
  const auto mean = reinterpret_cast<Register>(
      MeanOfFour(vector(a.row + c - 1), vector(a.row + c + 1), vector(a.above + c), vector(a.below + c)));
  return reinterpret_cast<Register>(reinterpret_cast<V>(subSat(own, mean)) | reinterpret_cast<V>(subSat(mean, own)));
}

// Separate pointers, none of them overlapping: the compiler vectorises
// without checking them against each other. All in the samples' width.
template <typename Sample>
int32_t MarkDotSpan(const Sample* __restrict above, const Sample* __restrict row, const Sample* __restrict below,
                    const Sample* __restrict hot, const Sample* __restrict dead, Sample* __restrict marks,
                    Sample* __restrict full, int32_t threshold, int32_t count) {
  constexpr int32_t kTop = static_cast<Sample>(~Sample{0});
  // distance >= threshold as distance > limit, or always.
  const auto limit = static_cast<Sample>(std::min(std::max(threshold - 1, 0), kTop));
  const auto always = static_cast<Sample>(threshold <= 0);
  int32_t marked = 0;
  for (int32_t c = 0; c < count; ++c) {
    const Sample own = row[c];
    const Sample mean = MeanOfFour(row[c - 1], row[c + 1], above[c], below[c]);
    const auto distance = static_cast<Sample>(own > mean ? own - mean : mean - own);
    const auto known = static_cast<Sample>((hot[c] | dead[c]) != 0);
    const auto mark = static_cast<Sample>((distance > limit) | always | known);
    marks[c] = mark;
    full[c] = static_cast<Sample>(full[c] & mark);
    marked += mark;
  }
  return marked;
}

// Spans of this many samples ask for the work map's line `ahead` first.
inline constexpr int32_t kDotAheadSpan = 256;

template <typename Sample>
int32_t MarkDots(const DotMarkRow<Sample>& a) {
  if (!a.ahead) return MarkDotSpan(a.above, a.row, a.below, a.hot, a.dead, a.marks, a.full, a.threshold, a.count);
  // The work map's lines are cold: its stores would wait for each to be read.
  int32_t marked = 0;
  for (int32_t c = 0; c < a.count; c += kDotAheadSpan) {
    const int32_t n = std::min(kDotAheadSpan, a.count - c);
    for (int32_t line = 0; line < n; line += static_cast<int32_t>(64 / sizeof(Sample)))
      ZINTOR_PREFETCH_WRITE(a.ahead + c + line);
    marked += MarkDotSpan(a.above + c, a.row + c, a.below + c, a.hot + c, a.dead + c, a.marks + c, a.full + c,
                          a.threshold, n);
  }
  return marked;
}

template <typename Sample>
int32_t TakeOpenSpan(const Sample* __restrict marks, const Sample* __restrict samples, Sample* __restrict open,
                     Sample* __restrict to, int32_t count) {
  int32_t left = 0;
  for (int32_t c = 0; c < count; ++c) {
    const Sample mark = marks[c], own = samples[c], kept = to[c], wanted = open[c];
    to[c] = (wanted & (mark ^ 1)) != 0 ? own : kept;
    open[c] = static_cast<Sample>(wanted & mark);
    left += open[c];
  }
  return left;
}

template <typename Sample>
void CarryUpSpan(const Sample* __restrict marks, const Sample* __restrict samples, const Sample* __restrict from,
                 Sample* __restrict to, int32_t count) {
  // Both loaded first: a load under the condition would keep the loop scalar.
  for (int32_t c = 0; c < count; ++c) {
    const Sample carried = from[c], own = samples[c];
    to[c] = marks[c] != 0 ? carried : own;
  }
}

// Bit i: column i of the `count` (up to 64) from `marks` is marked. Marks
// are 0 or 1, so a multiply gathers the low bit of each sample of a word.
// A short group is read no further than its end.
template <typename Sample>
uint64_t MarkBitGroup(const Sample* marks, int32_t count) {
  constexpr int32_t kPerWord = 8 / sizeof(Sample);
  constexpr uint64_t kGather = sizeof(Sample) == 1 ? 0x0102040810204080 : 0x0001000200040008;
  constexpr int32_t kShift = sizeof(Sample) == 1 ? 56 : 48;
  // Cleared only for a short group: GCC clears the array with rep stos,
  // slower than the rest of a full group's work.
  uint64_t words[kDotMarkGroup / kPerWord];
  if (count == kDotMarkGroup) {
    std::memcpy(words, marks, sizeof(words));
  } else {
    std::memset(words, 0, sizeof(words));
    std::memcpy(words, marks, static_cast<size_t>(count) * sizeof(Sample));
  }
  uint64_t any = 0;
  for (uint64_t word : words) any |= word;
  if (any == 0) return 0;
  uint64_t bits = 0;
  for (int32_t i = 0; i < kDotMarkGroup / kPerWord; ++i) bits |= ((words[i] * kGather) >> kShift) << (i * kPerWord);
  return bits;
}

template <typename Sample>
void MarkBitsSpan(const Sample* marks, int32_t count, uint64_t* bits) {
  for (int32_t c = 0; c < count; c += kDotMarkGroup)
    *bits++ = MarkBitGroup(marks + c, std::min(kDotMarkGroup, count - c));
}

// The nearest unmarked samples on each side, one column at a time: the
// scalar path's scans, and the vector scans' ends.
template <typename Sample>
struct ScalarScan {
  // left[c] for c in [from, end), from left[from - 1].
  static void Left(const Sample* row, const Sample* marks, Sample* left, int32_t from, int32_t end) {
    Sample last = left[from - 1];
    for (int32_t c = from; c < end; ++c) {
      const Sample own = row[c];
      last = marks[c] != 0 ? last : own;
      left[c] = last;
    }
  }
  // Columns [from, end) from right to left, `right` the nearest unmarked
  // sample at or right of column end: each marked one takes the mean of its
  // four answers, and up[] moves down to the row.
  static void RightAndRepair(const DotDenseRow<Sample>& a, int32_t from, int32_t end, Sample right) {
    for (int32_t c = end - 1; c >= from; --c) {
      const Sample own = a.row[c], u = a.up[c];
      const bool marked = a.marks[c] != 0;
      a.row[c] = marked ? MeanOfFour(a.left[c - 1], right, u, a.down[c]) : own;
      a.up[c] = marked ? u : own;
      right = marked ? right : own;
    }
  }
};

#ifdef ZINTOR_DOT_SCAN_VECTORS
// The same scans a vector of kBytes (16 or 32) at a time: a log-step scan
// within each 128-bit half, the halves joined, then the carry from the
// vector before; only the carry is a chain from vector to vector.
template <int kBytes, typename Sample>
struct VectorScan {
  typedef Sample V __attribute__((vector_size(kBytes)));
  static constexpr int32_t kLanes = kBytes / static_cast<int32_t>(sizeof(Sample));
  static constexpr int32_t kHalf = 16 / static_cast<int32_t>(sizeof(Sample));

  static void Left(const Sample* row, const Sample* marks, Sample* left, int32_t from, int32_t end) {
    V carry = V{} + left[from - 1];
    int32_t c = from;
    for (; c + kLanes <= end; c += kLanes)
      Store(left + c, Scan<true>(Load(row + c), reinterpret_cast<V>(Load(marks + c) == 0), carry));
    ScalarScan<Sample>::Left(row, marks, left, c, end);
  }
  static void RightAndRepair(const DotDenseRow<Sample>& a, int32_t from, int32_t end, Sample right) {
    const Sample* __restrict marks = a.marks;
    const Sample* __restrict left = a.left;
    const Sample* __restrict down = a.down;
    Sample* __restrict row = a.row;
    Sample* __restrict up = a.up;
    V carry = V{} + right;
    int32_t c = end;
    for (; c - kLanes >= from; c -= kLanes) {
      const int32_t at = c - kLanes;
      const V own = Load(row + at), marked = reinterpret_cast<V>(Load(marks + at) != 0), u = Load(up + at);
      const V before = carry;
      const V toRight = Next(Scan<false>(own, ~marked, carry), before);
      Store(row + at, (MeanOfFour(Load(left + at - 1), toRight, u, Load(down + at)) & marked) | (own & ~marked));
      Store(up + at, (u & marked) | (own & ~marked));
    }
    ScalarScan<Sample>::RightAndRepair(a, from, c, carry[0]);
  }

 private:
  ZINTOR_ALWAYS_INLINE static V Load(const Sample* p) {
    V v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  }
  ZINTOR_ALWAYS_INLINE static void Store(Sample* p, V v) { std::memcpy(p, &v, sizeof(v)); }

  // Lane i of the result is lane pick(i) of v, or zero where pick(i) is kLanes.
  template <class Pick, size_t... I>
  ZINTOR_ALWAYS_INLINE static V Shuffle(V v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, V{}, Pick::At(static_cast<int32_t>(I))...);
  }
  // Every lane from lane kAt.
  template <int32_t kAt>
  struct Only {
    static constexpr int32_t At(int32_t) { return kAt; }
  };
  template <int32_t kAt>
  ZINTOR_ALWAYS_INLINE static V Spread(V v) {
    return Shuffle<Only<kAt>>(v, std::make_index_sequence<kLanes>());
  }

  // Lane i + 1 of v in lane i, the last from `after`.
  template <size_t... I>
  ZINTOR_ALWAYS_INLINE static V Next(V v, V after, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, after, static_cast<int32_t>(I + 1)...);
  }
  ZINTOR_ALWAYS_INLINE static V Next(V v, V after) { return Next(v, after, std::make_index_sequence<kLanes>()); }

  // Lanes moved n columns on in the scan's direction within each 128-bit
  // half, zeros shifted in.
  template <bool kForward, int32_t kN>
  ZINTOR_ALWAYS_INLINE static V Shift(V v) {
    constexpr int kShift = kN * static_cast<int>(sizeof(Sample));
    if constexpr (kBytes == 32) {
      const __m256i x = reinterpret_cast<__m256i>(v);
      return reinterpret_cast<V>(kForward ? _mm256_slli_si256(x, kShift) : _mm256_srli_si256(x, kShift));
    } else {
      const __m128i x = reinterpret_cast<__m128i>(v);
      return reinterpret_cast<V>(kForward ? _mm_slli_si128(x, kShift) : _mm_srli_si128(x, kShift));
    }
  }
  // The earlier half's last lane in the scan's direction over all of the later half, zeros in the earlier.
  template <bool kForward>
  struct Across {
    static constexpr int32_t At(int32_t i) {
      if (kForward) return i < kHalf ? kLanes : kHalf - 1;
      return i < kHalf ? kHalf : kLanes;
    }
  };

  // x: the nearest unmarked sample at or before each lane within the
  // vector, where `found` has one.
  template <bool kForward, int32_t kN = 1>
  ZINTOR_ALWAYS_INLINE static void Steps(V& x, V& found) {
    if constexpr (kN < kHalf) {
      x |= Shift<kForward, kN>(x) & ~found;
      found |= Shift<kForward, kN>(found);
      Steps<kForward, kN * 2>(x, found);
    }
  }

  // `found`: all ones in the unmarked lanes.
  template <bool kForward>
  ZINTOR_ALWAYS_INLINE static V Scan(V samples, V found, V& carry) {
    V x = samples & found;
    Steps<kForward>(x, found);
    if constexpr (kBytes == 32) {
      const auto across = std::make_index_sequence<kLanes>();
      x |= Shuffle<Across<kForward>>(x, across) & ~found;
      found |= Shuffle<Across<kForward>>(found, across);
    }
    const V result = x | (carry & ~found);
    carry = Spread<kForward ? kLanes - 1 : 0>(result);
    return result;
  }
};
#endif

// A marked pixel takes the mean of its four nearest unmarked samples.
template <class Scan, typename Sample>
void RepairDenseRow(const DotDenseRow<Sample>& a) {
  a.left[a.first - 1] = a.row[a.first - 1];
  Scan::Left(a.row, a.marks, a.left, a.first, a.end);
  Scan::RightAndRepair(a, a.first, a.end, a.row[a.end]);
}

// The kernels of this file for the including file's build, with the given scans.
template <class Scan, typename Sample>
DotRowKernels<Sample> PlainDotRows() {
  return {MarkDots<Sample>, RepairDenseRow<Scan, Sample>, TakeOpenSpan<Sample>, CarryUpSpan<Sample>,
          MarkBitsSpan<Sample>};
}

}  // namespace
