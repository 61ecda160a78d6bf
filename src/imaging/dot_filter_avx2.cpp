// The dot filter's row kernels built for AVX2; the library calls them when
// the processor has it. The marking compares a group of 32 columns and
// takes the group's mark bits from the compares' byte masks. Headers before
// the target switch stay baseline.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/force_inline.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/dot_filter_rows.h"

namespace {

constexpr int32_t kGroup = 32;  // columns per 32 bits of marks

// The lane-width operations of one sample type, and the column group's
// vectors: one of bytes, two of words.
template <typename Sample>
struct Lanes {
  static constexpr bool kBytes = sizeof(Sample) == 1;
  typedef Sample V __attribute__((vector_size(32)));
  static constexpr int kVectors = kBytes ? 1 : 2;
  static __m256i Set(Sample v) {
    return kBytes ? _mm256_set1_epi8(static_cast<char>(v)) : _mm256_set1_epi16(static_cast<short>(v));
  }
  static __m256i SubSat(__m256i a, __m256i b) { return kBytes ? _mm256_subs_epu8(a, b) : _mm256_subs_epu16(a, b); }
  static __m256i Zero(__m256i v) {
    const __m256i zero = _mm256_setzero_si256();
    return kBytes ? _mm256_cmpeq_epi8(v, zero) : _mm256_cmpeq_epi16(v, zero);
  }
  // Bit i: lane i of the group's `zero` vectors (all ones or none) is not
  // set; a pack of words takes the halves of its two sources in turn.
  static uint32_t Bits(const __m256i (&zero)[kVectors]) {
    __m256i bytes = zero[0];
    if constexpr (!kBytes) bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(zero[0], zero[1]), 0xD8);
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
  }
};

template <typename Sample>
ZINTOR_ALWAYS_INLINE __m256i LoadLanes(const Sample* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Columns [c, c + kGroup) of a row marked; returns their mark bits.
template <typename Sample>
ZINTOR_ALWAYS_INLINE uint32_t MarkGroup(const DotMarkRow<Sample>& a, int32_t c, __m256i limit, __m256i always) {
  using L = Lanes<Sample>;
  using V = typename L::V;
  constexpr int32_t kLanes = 32 / static_cast<int32_t>(sizeof(Sample));
  // The row two below is the next call's new one; the hardware's prefetch
  // starts each row too late. The work map's lines are cold: stores to
  // them would wait for each to be read.
  ZINTOR_PREFETCH(a.below + (a.below - a.row) + c);
  if (a.ahead) ZINTOR_PREFETCH_WRITE(a.ahead + c);
  __m256i unmarked[L::kVectors];
  for (int v = 0; v < L::kVectors; ++v) {
    const int32_t at = c + v * kLanes;
    const __m256i distance = DotDistance<V>(a, at, LoadLanes(a.row + at), LoadLanes<Sample>, L::SubSat);
    const __m256i known = _mm256_or_si256(LoadLanes(a.hot + at), LoadLanes(a.dead + at));
    // Unmarked: the distance at most the limit, no defect known, not always.
    unmarked[v] = _mm256_andnot_si256(always, _mm256_and_si256(L::Zero(L::SubSat(distance, limit)), L::Zero(known)));
    const __m256i mark = _mm256_andnot_si256(unmarked[v], L::Set(1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.marks + at), mark);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.full + at), _mm256_and_si256(mark, LoadLanes(a.full + at)));
  }
  return L::Bits(unmarked);
}

// The plain marking with the mark bits left as it goes, a group at a time;
// the last, short group takes the plain kernel and its bits.
template <typename Sample>
int32_t MarkDotsAvx2(const DotMarkRow<Sample>& a) {
  using L = Lanes<Sample>;
  constexpr int32_t kTop = static_cast<Sample>(~Sample{0});
  const __m256i limit = L::Set(static_cast<Sample>(std::min(std::max(a.threshold - 1, 0), kTop)));
  const __m256i always = a.threshold <= 0 ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
  auto* const bits = reinterpret_cast<uint32_t*>(a.bits);
  int32_t marked = 0, c = 0;
  for (; c + kGroup <= a.count; c += kGroup) {
    const uint32_t group = MarkGroup(a, c, limit, always);
    bits[c / kGroup] = group;
    marked += _mm_popcnt_u32(group);
  }
  if (c < a.count) {
    const int32_t n = a.count - c;
    marked += MarkDotSpan(a.above + c, a.row + c, a.below + c, a.hot + c, a.dead + c, a.marks + c, a.full + c,
                          a.threshold, n);
    bits[c / kGroup] = static_cast<uint32_t>(MarkBitGroup(a.marks + c, n));
    c += kGroup;
  }
  // A last word begun by half a word is finished with no marks.
  if (c % kDotMarkGroup) bits[c / kGroup] = 0;
  return marked;
}

}  // namespace

template <typename Sample>
DotRowKernels<Sample> Avx2Kernels() {
  // The marking leaves the mark bits.
#ifdef ZINTOR_DOT_SCAN_VECTORS
  return {MarkDotsAvx2<Sample>, RepairDenseRow<VectorScan<32, Sample>, Sample>, TakeOpenSpan<Sample>,
          CarryUpSpan<Sample>, nullptr};
#else
  return PlainDotRows<ScalarScan<Sample>, Sample>();
#endif
}

DotRowKernels<uint8_t> DotRowsAvx2(const uint8_t*) { return Avx2Kernels<uint8_t>(); }
DotRowKernels<uint16_t> DotRowsAvx2(const uint16_t*) { return Avx2Kernels<uint16_t>(); }
#pragma GCC pop_options
#else
#include "imaging/dot_filter_rows.h"

DotRowKernels<uint8_t> DotRowsAvx2(const uint8_t*) { return {}; }
DotRowKernels<uint16_t> DotRowsAvx2(const uint16_t*) { return {}; }
#endif
