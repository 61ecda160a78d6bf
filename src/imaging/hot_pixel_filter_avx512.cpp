// AVX-512 candidate tests of the hot-pixel filter: 64 8-bit or 32 16-bit
// pixels a vector, the comparisons straight into mask registers. Only this
// file's functions use AVX-512; the filter calls them when the processor
// has it. Rows narrower than one vector take the AVX2 tests.
#include <cstdint>

#include "imaging/demosaic_rows.h"
#include "imaging/simd_path.h"

#if defined(ZINTOR_DEMOSAIC_SSE2) && defined(ZINTOR_AVX512_KERNELS)
#include <immintrin.h>
#define ZINTOR_HOT_PIXEL_AVX512 1
ZINTOR_BEGIN_AVX512
#endif

#include "imaging/hot_pixel_filter_rows.h"

#ifdef ZINTOR_HOT_PIXEL_AVX512
namespace {
// The bottom row of a test is the one new to the cache; asking for it this
// far ahead (into the next rows at a row's end) keeps the memory busy while
// the tests run.
constexpr uintptr_t kPrefetchBytes = 4096;

ZINTOR_ALWAYS_INLINE void PrefetchAhead(const void* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kPrefetchBytes), _MM_HINT_T0);
}

using hot_pixel_simd::ForEachVector;
using hot_pixel_simd::MarkColumns;

// This file's instances of the shared walk and marking.
struct Zmm {};

ZINTOR_ALWAYS_INLINE __m512i Load(const void* p) { return _mm512_loadu_si512(p); }

// Each byte's quarter, from 16-bit shifts with the bits the high byte
// brings down masked off.
ZINTOR_ALWAYS_INLINE __m512i Quarter(const uint8_t* p) {
  return _mm512_and_si512(_mm512_srli_epi16(Load(p), 2), _mm512_set1_epi8(0x3F));
}

// As the narrower kernels: the sum of the quarters is at most the mean, so
// P - sum >= threshold (saturating) keeps every bright outlier.
ZINTOR_ALWAYS_INLINE uint64_t MaybeBright8(const HotPixelRows<uint8_t>& rows, int32_t c, __m512i limit) {
  const uint8_t* mid = rows.row[2] + c;
  const __m512i low = _mm512_add_epi8(_mm512_add_epi8(Quarter(mid - 2), Quarter(mid + 2)),
                                      _mm512_add_epi8(Quarter(rows.row[0] + c), Quarter(rows.row[4] + c)));
  return _mm512_cmpgt_epu8_mask(_mm512_subs_epu8(Load(mid), low), limit);
}

RowMarks MarkMaybeBright8(const HotPixelRows<uint8_t>& rows, int32_t first, int32_t end, int32_t threshold,
                          uint64_t* words) {
  constexpr int32_t kLanes = 64;
  if (end - first < kLanes) return HotPixelRowsAvx2().maybeBright8(rows, first, end, threshold, words);
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(threshold - 1));
  bool some = false;
  ForEachVector<Zmm, kLanes>(first, end, [&](int32_t c) {
    PrefetchAhead(rows.row[4] + c);
    if (const uint64_t bits = MaybeBright8(rows, c, limit)) {
      MarkColumns<Zmm>(words, c, bits, kLanes);
      some = true;
    }
  });
  return some ? RowMarks::kSome : RowMarks::kNone;
}

// The lanes of pixels c .. c + 31 whose eight neighbours are far from P. A
// sample is near P when it lies within P -/+ step, bounds that saturate at
// the ends of the range, that is when its distance above the lower bound,
// wrapping, is at most the bounds' span; the eight distances meet in one
// minimum, so that one comparison decides.
ZINTOR_ALWAYS_INLINE __mmask32 RingFar16(const uint16_t* const* at, int32_t c, __m512i p, __m512i step,
                                         __mmask32 lanes = ~__mmask32{0}) {
  const __m512i low = _mm512_subs_epu16(p, step);
  const __m512i span = _mm512_sub_epi16(_mm512_adds_epu16(p, step), low);
  const auto near = [&](int dy, int dx) { return _mm512_sub_epi16(Load(at[dy] + c + dx), low); };
  const auto min = [&](__m512i x, __m512i y) { return _mm512_min_epu16(x, y); };
  const __m512i ring = min(min(min(near(-1, -1), near(-1, 0)), min(near(-1, 1), near(0, -1))),
                           min(min(near(0, 1), near(1, -1)), min(near(1, 0), near(1, 1))));
  return _mm512_mask_cmpgt_epu16_mask(lanes, ring, span);
}

// Pixels c .. c + 31. The mean sums quarters and the low bits apart. Unless
// kReach asks for the ring's lanes too (in `reach`), the ring is read only
// where some pixel is far from its mean.
template <bool kReach = false>
ZINTOR_ALWAYS_INLINE uint32_t Isolated16(const HotPixelRows<uint16_t>& rows, int32_t c, __m512i step,
                                         uint32_t* reach = nullptr) {
  const uint16_t* const* at = rows.row + 2;  // at[dy] + c + dx: the sample dy rows, dx columns away
  const __m512i p = Load(at[0] + c);
  const __m512i same[4] = {Load(at[0] + c - 2), Load(at[0] + c + 2), Load(at[-2] + c), Load(at[2] + c)};
  const __m512i three = _mm512_set1_epi16(3);
  __m512i quarters = _mm512_setzero_si512(), rests = _mm512_setzero_si512();
  for (const __m512i& v : same) {
    quarters = _mm512_add_epi16(quarters, _mm512_srli_epi16(v, 2));
    rests = _mm512_add_epi16(rests, _mm512_and_si512(v, three));
  }
  const __m512i mean = _mm512_add_epi16(quarters, _mm512_srli_epi16(rests, 2));
  const __m512i fromMean = _mm512_sub_epi16(_mm512_max_epu16(p, mean), _mm512_min_epu16(p, mean));
  const __mmask32 farFromMean = _mm512_cmpgt_epu16_mask(fromMean, step);
  if constexpr (kReach) {
    const __mmask32 ringFar = RingFar16(at, c, p, step);
    *reach = ringFar;
    return farFromMean & ringFar;
  } else {
    if (!farFromMean) return 0;
    return RingFar16(at, c, p, step, farFromMean);
  }
}

// The exact test of a row, with its reach when kReach.
template <bool kReach = false>
bool MarkIsolatedRow16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                       uint64_t* words, uint64_t* reach = nullptr) {
  constexpr int32_t kLanes = 32;
  if (end - first < kLanes) {
    const HotPixelRowKernels narrow = HotPixelRowsAvx2();
    return kReach ? narrow.isolatedReach16(rows, first, end, threshold, words, reach)
                  : narrow.isolated16(rows, first, end, threshold, words);
  }
  const __m512i step = _mm512_set1_epi16(static_cast<int16_t>(threshold - 1));
  // Marks without a test of the bits: a dense frame would guess them wrong.
  return ForEachVector<Zmm, kLanes>(first, end, [&](int32_t c) {
    PrefetchAhead(rows.row[4] + c);
    uint32_t ringFar;
    MarkColumns<Zmm>(words, c, Isolated16<kReach>(rows, c, step, &ringFar), kLanes);
    if constexpr (kReach) MarkColumns<Zmm>(reach, c, ringFar, kLanes);
  });
}

bool MarkIsolated16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                    uint64_t* words) {
  return MarkIsolatedRow16(rows, first, end, threshold, words);
}

bool MarkIsolatedReach16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                         uint64_t* words, uint64_t* reach) {
  return MarkIsolatedRow16<true>(rows, first, end, threshold, words, reach);
}

bool MarkReach16(const HotPixelRows<uint16_t>& rows, int32_t first, int32_t end, int32_t threshold,
                 uint64_t* words) {
  constexpr int32_t kLanes = 32;
  if (end - first < kLanes) return HotPixelRowsAvx2().reach16(rows, first, end, threshold, words);
  const __m512i step = _mm512_set1_epi16(static_cast<int16_t>(threshold - 1));
  return ForEachVector<Zmm, kLanes>(first, end, [&](int32_t c) {
    MarkColumns<Zmm>(words, c, RingFar16(rows.row + 2, c, Load(rows.row[2] + c), step), kLanes);
  });
}

}  // namespace

HotPixelRowKernels HotPixelRowsAvx512() {
  // The narrow rows' kernels must exist too.
  if (!HotPixelRowsAvx2().maybeBright8) return {};
  return {MarkMaybeBright8, MarkIsolated16, MarkReach16, MarkIsolatedReach16};
}

ZINTOR_END_AVX512
#else
HotPixelRowKernels HotPixelRowsAvx512() { return {}; }
#endif
