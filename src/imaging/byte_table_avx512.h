// A 256-entry byte table held in four AVX-512 registers and looked up 64
// indices at a time: bits 0..6 of an index pick from the lower or the upper
// half by a two-source byte permute, bit 7 chooses the half. For files of
// AVX-512 kernels, inside ZINTOR_BEGIN_AVX512 after <immintrin.h>.
#pragma once

#include <cstdint>

#include "imaging/force_inline.h"

namespace {

struct ByteTable {
  __m512i part[4];
  void Fill(const uint8_t* table) {
    for (int k = 0; k < 4; ++k) part[k] = _mm512_loadu_si512(table + 64 * k);
  }
  // Entries for the 64 byte indices x; `upper` holds bit 7 of each, for
  // callers that look several tables up with the same indices.
  ZINTOR_ALWAYS_INLINE __m512i Look(__m512i x, __mmask64 upper) const {
    return _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(part[0], x, part[1]),
                                  _mm512_permutex2var_epi8(part[2], x, part[3]));
  }
  ZINTOR_ALWAYS_INLINE __m512i Look(__m512i x) const { return Look(x, _mm512_movepi8_mask(x)); }
};

}  // namespace
