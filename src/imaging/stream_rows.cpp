#include "imaging/stream_rows.h"

#include <algorithm>
#include <cstring>

#include "imaging/simd_path.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kLine = 64;

// The whole lines of a copy's target, bytes [first, end) of it.
struct Lines {
  size_t first, end;
};

// Copies the bytes outside the whole lines of `to` as they are and returns
// those lines, for the caller to stream.
Lines CopyAroundLines(uint8_t* to, const uint8_t* from, size_t bytes) {
  const size_t head = std::min(bytes, (kLine - reinterpret_cast<uintptr_t>(to) % kLine) % kLine);
  const size_t end = head + (bytes - head) / kLine * kLine;
  std::memcpy(to, from, head);
  std::memcpy(to + end, from + end, bytes - end);
  return {head, end};
}

#if defined(__SSE2__)
void StreamSse2(uint8_t* to, const uint8_t* from, size_t bytes) {
  const Lines lines = CopyAroundLines(to, from, bytes);
  for (size_t i = lines.first; i < lines.end; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
}
#endif

}  // namespace

#ifdef ZINTOR_AVX512_KERNELS
ZINTOR_BEGIN_AVX512
namespace {
void StreamAvx512(uint8_t* to, const uint8_t* from, size_t bytes) {
  const Lines lines = CopyAroundLines(to, from, bytes);
  for (size_t i = lines.first; i < lines.end; i += kLine)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i), _mm512_loadu_si512(from + i));
}
}  // namespace
ZINTOR_END_AVX512
#endif

void StreamBytes(uint8_t* to, const uint8_t* from, size_t bytes) {
#ifdef ZINTOR_AVX512_KERNELS
  if (ActiveSimdPath() >= SimdPath::kAvx512) return StreamAvx512(to, from, bytes);
#endif
#if defined(__SSE2__)
  if (ActiveSimdPath() >= SimdPath::kSse2) return StreamSse2(to, from, bytes);
#endif
  std::memcpy(to, from, bytes);
}

void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}
