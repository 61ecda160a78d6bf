// Flat-field correction of one row, written without branches so that the
// compiler turns it into vector code of the width the including file is
// built for (flat_field.cpp: baseline; flat_field_avx2.cpp after selecting
// its target). Everything here has internal linkage, so the two builds never
// stand in for each other.
#pragma once

#include <cstdint>

#include "imaging/force_inline.h"

using FlatFieldRows8 = void (*)(uint8_t* v, const uint8_t* d, const uint8_t* w, int32_t count);
using FlatFieldRows16 = void (*)(uint16_t* v, const uint16_t* d, const uint16_t* w, int32_t count);

// The rows of the AVX2 build, or null where there is none.
FlatFieldRows8 FlatFieldRowsAvx2(const uint8_t*);
FlatFieldRows16 FlatFieldRowsAvx2(const uint16_t*);
// The rows written for AVX-512, or null where there are none.
FlatFieldRows8 FlatFieldRowsAvx512(const uint8_t*);
FlatFieldRows16 FlatFieldRowsAvx512(const uint16_t*);

namespace {

constexpr int32_t kFlatScaleShift8 = 8;    // x 256
constexpr int32_t kFlatScaleShift16 = 12;  // x 4096
constexpr int32_t kFlatTop8 = 255;
constexpr int32_t kFlatTop16 = 4095;
constexpr int32_t kFlatOutputShift16 = 4;

inline int32_t FlatMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t FlatMax(int32_t a, int32_t b) { return a > b ? a : b; }
// a where keep is true, else b, as masks: a conditional choice after the
// float division would count as control flow around a trapping operation,
// which keeps the loop from vectorising.
inline int32_t FlatChoose(bool keep, int32_t a, int32_t b) {
  const int32_t mask = -static_cast<int32_t>(keep);
  return (a & mask) | (b & ~mask);
}

// n / r truncated, for 0 <= n <= 4096 r and 1 <= r <= 65535, without an
// integer division. n and r are exact as floats (n has at most 16
// significant bits), the float quotient is within 2^-12 of the true one, so
// its truncation is off by at most one, which the remainder puts right.
ZINTOR_ALWAYS_INLINE int32_t FlatQuotient(int32_t n, int32_t r) {
  const int32_t q = static_cast<int32_t>(static_cast<float>(n) / static_cast<float>(r));
  const int32_t rest = n - q * r;
  return q + (rest >= r ? 1 : 0) - (rest < 0 ? 1 : 0);
}

// ((v - d) x 256) / (w - d) truncated toward zero and limited to 0..255; v
// where w = d. The signed quotient is the quotient of the magnitudes with
// the sign of (v - d) (w - d), so a numerator on the far side of zero gives
// 0, and one beyond the range 256 or more: both limit the same as the
// numerator clamped into 0..|w - d|.
ZINTOR_ALWAYS_INLINE uint8_t FlatCorrect8(int32_t v, int32_t d, int32_t w) {
  const int32_t range = w - d, sign = range >> 31;
  const int32_t magnitude = FlatMax((range ^ sign) - sign, 1);
  const int32_t toward = FlatMin(FlatMax(((v - d) ^ sign) - sign, 0), magnitude);
  const int32_t q = FlatMin(FlatQuotient(toward << kFlatScaleShift8, magnitude), kFlatTop8);
  return static_cast<uint8_t>(FlatChoose(range == 0, v, q));
}

// ((v - d) x 4096) / (w - d) limited to 0..4095 and stored x 16, only
// where w > d; the same clamping of the numerator as above.
ZINTOR_ALWAYS_INLINE uint16_t FlatCorrect16(int32_t v, int32_t d, int32_t w) {
  const int32_t range = FlatMax(w - d, 1);
  const int32_t toward = FlatMin(FlatMax(v - d, 0), range);
  const int32_t q = FlatMin(FlatQuotient(toward << kFlatScaleShift16, range), kFlatTop16);
  return static_cast<uint16_t>(FlatChoose(w > d, q << kFlatOutputShift16, v));
}

template <typename Sample>
void FlatFieldRow(Sample* v, const Sample* d, const Sample* w, int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    if constexpr (sizeof(Sample) == 1)
      v[c] = FlatCorrect8(v[c], d[c], w[c]);
    else
      v[c] = FlatCorrect16(v[c], d[c], w[c]);
  }
}

}  // namespace
