#include "imaging/stream_rows.h"

#include <algorithm>
#include <cstring>

#include "imaging/simd_path.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kLine = 64;

// The bytes before `to`'s first line boundary, at most `bytes`.
size_t HeadBytes(const uint8_t* to, size_t bytes) {
  return std::min(bytes, (kLine - reinterpret_cast<uintptr_t>(to) % kLine) % kLine);
}

#if defined(__SSE2__)
void StreamSse2(uint8_t* to, const uint8_t* from, size_t bytes) {
  const size_t head = HeadBytes(to, bytes);
  std::memcpy(to, from, head);
  size_t i = head;
  for (; i + kLine <= bytes; i += kLine)
    for (size_t k = 0; k < kLine; k += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + k)));
  std::memcpy(to + i, from + i, bytes - i);
}
#endif

}  // namespace

#ifdef ZINTOR_AVX512_KERNELS
ZINTOR_BEGIN_AVX512
namespace {
void StreamAvx512(uint8_t* to, const uint8_t* from, size_t bytes) {
  const size_t head = HeadBytes(to, bytes);
  std::memcpy(to, from, head);
  size_t i = head;
  for (; i + kLine <= bytes; i += kLine) _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i), _mm512_loadu_si512(from + i));
  std::memcpy(to + i, from + i, bytes - i);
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
