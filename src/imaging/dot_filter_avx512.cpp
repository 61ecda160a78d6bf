// The dot filter's row kernels built for AVX-512: the marking compares into
// mask registers, and the dense repair's scans run over the whole 512 bits
// in log steps of lane permutes, 64 bytes or 32 words at a time. Tails and
// the scans' ends are the plain kernels', built for the same target.
#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/force_inline.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX512_KERNELS
#include <immintrin.h>
ZINTOR_BEGIN_AVX512
#include "imaging/dot_filter_rows.h"

namespace {

// The lane-width operations of one sample type.
template <typename Sample>
struct Lanes;

template <>
struct Lanes<uint8_t> {
  typedef __mmask64 Mask;
  typedef uint8_t V __attribute__((vector_size(64)));  // for the arithmetic GCC writes as well
  static constexpr int32_t kCount = 64;
  static Mask Upto(int32_t n) { return _bzhi_u64(~0ull, static_cast<uint32_t>(n)); }
  static __m512i Load(Mask m, const uint8_t* p) { return _mm512_maskz_loadu_epi8(m, p); }
  static void Store(Mask m, uint8_t* p, __m512i v) { _mm512_mask_storeu_epi8(p, m, v); }
  static __m512i Set(uint8_t v) { return _mm512_set1_epi8(static_cast<char>(v)); }
  static __m512i Keep(Mask m, __m512i v) { return _mm512_maskz_mov_epi8(m, v); }
  static __m512i Blend(Mask m, __m512i a, __m512i b) { return _mm512_mask_blend_epi8(m, a, b); }
  static __m512i SubSat(__m512i a, __m512i b) { return _mm512_subs_epu8(a, b); }
  static Mask Greater(__m512i a, __m512i b) { return _mm512_cmpgt_epu8_mask(a, b); }
  static Mask NonZero(__m512i v) { return _mm512_test_epi8_mask(v, v); }
  static Mask Zero(__m512i v) { return _mm512_testn_epi8_mask(v, v); }
  static int32_t Count(Mask m) { return static_cast<int32_t>(_mm_popcnt_u64(m)); }
  // Lane i of the result is lane pick[i] of v where `take` has it, else of `into`.
  static __m512i Take(__m512i into, Mask take, __m512i pick, __m512i v) {
    return _mm512_mask_permutexvar_epi8(into, take, pick, v);
  }
  // The all-lanes forms under a full mask: GCC 12's plain ones warn of an
  // operand they never read.
  static __m512i Pick(__m512i pick, __m512i v) { return _mm512_maskz_permutexvar_epi8(~0ull, pick, v); }
  static __m512i Pick2(__m512i a, __m512i pick, __m512i b) { return _mm512_permutex2var_epi8(a, pick, b); }
};

template <>
struct Lanes<uint16_t> {
  typedef __mmask32 Mask;
  typedef uint16_t V __attribute__((vector_size(64)));
  static constexpr int32_t kCount = 32;
  static Mask Upto(int32_t n) { return _bzhi_u32(~0u, static_cast<uint32_t>(n)); }
  static __m512i Load(Mask m, const uint16_t* p) { return _mm512_maskz_loadu_epi16(m, p); }
  static void Store(Mask m, uint16_t* p, __m512i v) { _mm512_mask_storeu_epi16(p, m, v); }
  static __m512i Set(uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static __m512i Keep(Mask m, __m512i v) { return _mm512_maskz_mov_epi16(m, v); }
  static __m512i Blend(Mask m, __m512i a, __m512i b) { return _mm512_mask_blend_epi16(m, a, b); }
  static __m512i SubSat(__m512i a, __m512i b) { return _mm512_subs_epu16(a, b); }
  static Mask Greater(__m512i a, __m512i b) { return _mm512_cmpgt_epu16_mask(a, b); }
  static Mask NonZero(__m512i v) { return _mm512_test_epi16_mask(v, v); }
  static Mask Zero(__m512i v) { return _mm512_testn_epi16_mask(v, v); }
  static int32_t Count(Mask m) { return static_cast<int32_t>(_mm_popcnt_u32(m)); }
  static __m512i Take(__m512i into, Mask take, __m512i pick, __m512i v) {
    return _mm512_mask_permutexvar_epi16(into, take, pick, v);
  }
  static __m512i Pick(__m512i pick, __m512i v) { return _mm512_maskz_permutexvar_epi16(~0u, pick, v); }
  static __m512i Pick2(__m512i a, __m512i pick, __m512i b) { return _mm512_permutex2var_epi16(a, pick, b); }
};

// Sample vectors for the arithmetic GCC writes as well as the intrinsics
// (its 512-bit shift intrinsics warn of an operand they never read).
template <typename Sample>
using Vector = typename Lanes<Sample>::V;

template <typename Sample>
ZINTOR_ALWAYS_INLINE Vector<Sample> AsVector(__m512i v) {
  return reinterpret_cast<Vector<Sample>>(v);
}

// Lane i: i + kStep as permute indices, modulo the lane count or not.
template <typename Sample, int32_t kStep, bool kWrap, size_t... I>
ZINTOR_ALWAYS_INLINE __m512i LaneIndex(std::index_sequence<I...>) {
  constexpr int32_t n = Lanes<Sample>::kCount;
  const Vector<Sample> v = {static_cast<Sample>(kWrap ? (static_cast<int32_t>(I) + kStep + n) % n
                                                      : static_cast<int32_t>(I) + kStep)...};
  return reinterpret_cast<__m512i>(v);
}
template <typename Sample, int32_t kStep, bool kWrap = true>
ZINTOR_ALWAYS_INLINE __m512i LaneIndex() {
  return LaneIndex<Sample, kStep, kWrap>(std::make_index_sequence<Lanes<Sample>::kCount>());
}

// Columns [c, c + lanes) of a row, those in `in` only: marks them and
// returns the marked lanes.
template <typename Sample, bool kTail>
ZINTOR_ALWAYS_INLINE typename Lanes<Sample>::Mask MarkLanes(const DotMarkRow<Sample>& a, int32_t c,
                                                            typename Lanes<Sample>::Mask in, __m512i limit,
                                                            typename Lanes<Sample>::Mask always) {
  using L = Lanes<Sample>;
  using Mask = typename L::Mask;
  const auto load = [&](const Sample* p) { return kTail ? L::Load(in, p) : _mm512_loadu_si512(p); };
  const auto store = [&](Sample* p, __m512i v) {
    if constexpr (kTail)
      L::Store(in, p, v);
    else
      _mm512_storeu_si512(p, v);
  };
  // The row two below is the next call's new one; the hardware's prefetch
  // starts each row too late.
  ZINTOR_PREFETCH(a.below + (a.below - a.row) + c);
  // The work map's lines are cold: stores to them would wait for each to be read.
  if (a.ahead) ZINTOR_PREFETCH_WRITE(a.ahead + c);
  const __m512i own = load(a.row + c);
  const __m512i mean = reinterpret_cast<__m512i>(
      MeanOfFour(AsVector<Sample>(load(a.row + c - 1)), AsVector<Sample>(load(a.row + c + 1)),
                 AsVector<Sample>(load(a.above + c)), AsVector<Sample>(load(a.below + c))));
  const __m512i distance = _mm512_or_si512(L::SubSat(own, mean), L::SubSat(mean, own));
  const __m512i known = _mm512_or_si512(load(a.hot + c), load(a.dead + c));
  const Mask mark = static_cast<Mask>((L::Greater(distance, limit) | L::NonZero(known) | always) & in);
  store(a.marks + c, L::Keep(mark, L::Set(1)));
  store(a.full + c, L::Keep(mark, load(a.full + c)));
  return mark;
}

template <typename Sample>
int32_t MarkDots512(const DotMarkRow<Sample>& a) {
  using L = Lanes<Sample>;
  using Mask = typename L::Mask;
  constexpr int32_t kTop = static_cast<Sample>(~Sample{0});
  const __m512i limit = L::Set(static_cast<Sample>(std::min(std::max(a.threshold - 1, 0), kTop)));
  const Mask always = a.threshold <= 0 ? static_cast<Mask>(~0ull) : Mask{0};
  // The masks are the row's mark bits, a word or half a word each.
  auto* const bits = reinterpret_cast<uint8_t*>(a.bits);
  const auto keep = [&](int32_t c, Mask mark) {
    std::memcpy(bits + static_cast<size_t>(c / L::kCount) * sizeof(Mask), &mark, sizeof(Mask));
    return L::Count(mark);
  };
  int32_t marked = 0, c = 0;
  for (; c + L::kCount <= a.count; c += L::kCount)
    marked += keep(c, MarkLanes<Sample, false>(a, c, static_cast<Mask>(~0ull), limit, always));
  if (c < a.count) marked += keep(c, MarkLanes<Sample, true>(a, c, L::Upto(a.count - c), limit, always));
  // A last word begun by half a word is finished with no marks.
  const size_t written = static_cast<size_t>((a.count + L::kCount - 1) / L::kCount) * sizeof(Mask);
  std::memset(bits + written, 0, static_cast<size_t>(DotMarkGroups(a.count)) * sizeof(uint64_t) - written);
  return marked;
}

// The dense repair's scans, a whole 512-bit vector at a time: each lane
// takes the sample of the nearest unmarked lane at or before it in the
// scan's direction within the vector, in log steps of permutes under masks
// of the lanes found so far; then the carry from the vector before.
template <typename Sample>
struct Scan512 {
  using L = Lanes<Sample>;
  using Mask = typename L::Mask;
  static constexpr int32_t kLanes = L::kCount;

  static void Left(const Sample* row, const Sample* marks, Sample* left, int32_t from, int32_t end) {
    __m512i carry = L::Set(left[from - 1]);
    const __m512i last = L::Set(static_cast<Sample>(kLanes - 1));
    int32_t c = from;
    for (; c + kLanes <= end; c += kLanes) {
      const __m512i x = Scan<true>(_mm512_loadu_si512(row + c), L::Zero(_mm512_loadu_si512(marks + c)), carry);
      _mm512_storeu_si512(left + c, x);
      carry = L::Pick(last, x);
    }
    ScalarScan<Sample>::Left(row, marks, left, c, end);
  }

  static void RightAndRepair(const DotDenseRow<Sample>& a, int32_t from, int32_t end, Sample right) {
    __m512i carry = L::Set(right);
    // Lane i + 1 of the scan, the last lane from the vector to the right.
    const __m512i nextOrAfter = LaneIndex<Sample, 1, false>();
    int32_t c = end;
    for (; c - kLanes >= from; c -= kLanes) {
      const int32_t at = c - kLanes;
      const __m512i own = _mm512_loadu_si512(a.row + at), u = _mm512_loadu_si512(a.up + at);
      const Mask open = L::Zero(_mm512_loadu_si512(a.marks + at));
      const __m512i before = carry;
      const __m512i x = Scan<false>(own, open, carry);
      carry = L::Pick(_mm512_setzero_si512(), x);
      const __m512i toRight = L::Pick2(x, nextOrAfter, before);
      const auto mean = MeanOfFour(AsVector<Sample>(_mm512_loadu_si512(a.left + at - 1)), AsVector<Sample>(toRight),
                                   AsVector<Sample>(u), AsVector<Sample>(_mm512_loadu_si512(a.down + at)));
      _mm512_storeu_si512(a.row + at, L::Blend(open, reinterpret_cast<__m512i>(mean), own));
      _mm512_storeu_si512(a.up + at, L::Blend(open, u, own));
    }
    Sample rightOfTail;
    std::memcpy(&rightOfTail, &carry, sizeof(rightOfTail));
    ScalarScan<Sample>::RightAndRepair(a, from, c, rightOfTail);
  }

 private:
  template <bool kForward, int32_t kN>
  ZINTOR_ALWAYS_INLINE static void Steps(__m512i& x, Mask& found) {
    if constexpr (kN < kLanes) {
      const Mask reached = kForward ? static_cast<Mask>(found << kN) : static_cast<Mask>(found >> kN);
      x = L::Take(x, static_cast<Mask>(reached & ~found), LaneIndex<Sample, kForward ? -kN : kN>(), x);
      found |= reached;
      Steps<kForward, kN * 2>(x, found);
    }
  }

  // `found`: the unmarked lanes. Lanes with none before them take `carry`.
  template <bool kForward>
  ZINTOR_ALWAYS_INLINE static __m512i Scan(__m512i samples, Mask found, __m512i carry) {
    __m512i x = L::Keep(found, samples);
    Steps<kForward, 1>(x, found);
    return L::Blend(found, carry, x);
  }
};

// The whole-row selections of the marking pass's block ends and the dense
// repair's carry up a column.
template <typename Sample, bool kTail>
ZINTOR_ALWAYS_INLINE int32_t TakeOpenLanes(const Sample* marks, const Sample* samples, Sample* open, Sample* to,
                                           typename Lanes<Sample>::Mask in) {
  using L = Lanes<Sample>;
  using Mask = typename L::Mask;
  const auto load = [&](const Sample* p) { return kTail ? L::Load(in, p) : _mm512_loadu_si512(p); };
  const Mask wanted = L::NonZero(load(open)), marked = L::NonZero(load(marks));
  const __m512i taken = L::Blend(static_cast<Mask>(wanted & ~marked), load(to), load(samples));
  const Mask still = static_cast<Mask>(wanted & marked);
  const __m512i stillOpen = L::Keep(still, L::Set(1));
  if constexpr (kTail) {
    L::Store(in, to, taken);
    L::Store(in, open, stillOpen);
  } else {
    _mm512_storeu_si512(to, taken);
    _mm512_storeu_si512(open, stillOpen);
  }
  return L::Count(still);
}

template <typename Sample>
int32_t TakeOpen512(const Sample* marks, const Sample* samples, Sample* open, Sample* to, int32_t count) {
  using L = Lanes<Sample>;
  using Mask = typename L::Mask;
  int32_t left = 0, c = 0;
  for (; c + L::kCount <= count; c += L::kCount)
    left += TakeOpenLanes<Sample, false>(marks + c, samples + c, open + c, to + c, static_cast<Mask>(~0ull));
  if (c < count) left += TakeOpenLanes<Sample, true>(marks + c, samples + c, open + c, to + c, L::Upto(count - c));
  return left;
}

template <typename Sample>
void CarryUp512(const Sample* marks, const Sample* samples, const Sample* from, Sample* to, int32_t count) {
  using L = Lanes<Sample>;
  int32_t c = 0;
  for (; c + L::kCount <= count; c += L::kCount)
    _mm512_storeu_si512(to + c, L::Blend(L::NonZero(_mm512_loadu_si512(marks + c)), _mm512_loadu_si512(samples + c),
                                         _mm512_loadu_si512(from + c)));
  if (c < count) {
    const auto in = L::Upto(count - c);
    L::Store(in, to + c, L::Blend(L::NonZero(L::Load(in, marks + c)), L::Load(in, samples + c), L::Load(in, from + c)));
  }
}

template <typename Sample>
DotRowKernels<Sample> Avx512Kernels() {
  // The marking leaves the mark bits.
  return {MarkDots512<Sample>, RepairDenseRow<Scan512<Sample>, Sample>, TakeOpen512<Sample>, CarryUp512<Sample>,
          nullptr};
}

}  // namespace

DotRowKernels<uint8_t> DotRowsAvx512(const uint8_t*) { return Avx512Kernels<uint8_t>(); }
DotRowKernels<uint16_t> DotRowsAvx512(const uint16_t*) { return Avx512Kernels<uint16_t>(); }
ZINTOR_END_AVX512
#else
#include "imaging/dot_filter_rows.h"

DotRowKernels<uint8_t> DotRowsAvx512(const uint8_t*) { return {}; }
DotRowKernels<uint16_t> DotRowsAvx512(const uint16_t*) { return {}; }
#endif
