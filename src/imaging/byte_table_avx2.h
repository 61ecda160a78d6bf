// A 256-entry byte table looked up 32 indices at a time with byte shuffles,
// for files of AVX2 kernels, inside their target switch after <immintrin.h>.
// Part k holds entries 16k..16k+15 XOR those of part k - 1, within each
// half of the table (parts 0..7 and 8..15). With bit 7 cleared, index x
// minus 16k has bit 7 set (the shuffle yields 0) for k above x / 16, so the
// shuffles of parts 0..7 by those indices XOR to entry x of the lower half
// and those of parts 8..15 to entry x of the upper one; bit 7 of the index
// then picks the half.
#pragma once

#include <cstdint>

#include "imaging/force_inline.h"

namespace {

struct ByteTable {
  __m256i part[16];
  void Fill(const uint8_t* t) {
    for (int k = 0; k < 16; ++k) {
      const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t) + k);
      const __m128i below = k % 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(t) + k - 1) : _mm_setzero_si128();
      part[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(own, below));
    }
  }
};

// Entries of one or two tables for 32 byte indices, the index steps shared.
template <int kTables>
ZINTOR_ALWAYS_INLINE void Look(const ByteTable* tables, __m256i x, __m256i (&out)[kTables]) {
  __m256i index = _mm256_and_si256(x, _mm256_set1_epi8(0x7F));
  __m256i lower[kTables], upper[kTables];
  for (int t = 0; t < kTables; ++t)
    lower[t] = _mm256_shuffle_epi8(tables[t].part[0], index), upper[t] = _mm256_shuffle_epi8(tables[t].part[8], index);
  const __m256i sixteen = _mm256_set1_epi8(16);
  for (int k = 1; k < 8; ++k) {
    index = _mm256_sub_epi8(index, sixteen);  // from 0..127 down to no less than -112
    for (int t = 0; t < kTables; ++t) {
      lower[t] = _mm256_xor_si256(lower[t], _mm256_shuffle_epi8(tables[t].part[k], index));
      upper[t] = _mm256_xor_si256(upper[t], _mm256_shuffle_epi8(tables[t].part[k + 8], index));
    }
  }
  for (int t = 0; t < kTables; ++t) out[t] = _mm256_blendv_epi8(lower[t], upper[t], x);
}

ZINTOR_ALWAYS_INLINE __m256i Look(const ByteTable& table, __m256i x) {
  __m256i out[1];
  Look<1>(&table, x, out);
  return out[0];
}

}  // namespace
