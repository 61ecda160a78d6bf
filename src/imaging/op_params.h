// Parameter blocks of the pixel operations.
//
// An operation's first parameter is a pointer to a pointer to its block; the
// second is an optional OpContext* that lends it the frame pipeline's thread
// pool and cached tables (null: single-threaded, tables built per call).
#pragma once

#include <cstdint>

class BandPool;
class FilterTables;

struct OpContext {
  BandPool* pool = nullptr;
  FilterTables* tables = nullptr;
};

inline OpContext* OpContextOf(void* param2) { return static_cast<OpContext*>(param2); }

// Demosaic and white-balance gains: phase 0..3 and gains in percent.
struct DemosaicBlock {
  int32_t phase;
  int32_t red;
  int32_t green;
  int32_t blue;
};

// Hot-pixel filter: the demosaic block of the colour estimate and the
// outlier threshold (the 16-bit variant uses the threshold only).
struct HotPixelBlock {
  int32_t phase;
  int32_t red;
  int32_t green;
  int32_t blue;
  int32_t threshold;
};

// Gamma, contrast, sharpness, brightness: the value and the significant
// bits of 16-bit samples.
struct ValueBlock {
  int32_t value;
  int32_t bits;
};

// Gamma, contrast and brightness in one pass (each neutral at 100, 0, 0)
// and the significant bits of 16-bit samples.
struct ToneCurveBlock {
  int32_t gamma;
  int32_t contrast;
  int32_t brightness;
  int32_t bits;
};

struct HueBlock {
  int32_t hue;
  int32_t reserved;
  int32_t saturation;
  int32_t bits;
};

// Gray coefficients by class (row class x 2 + column class) and the
// significant bits of 16-bit samples.
struct GrayBlock {
  int32_t phase;
  int32_t coefficients[8];
  int32_t bits;
};

// White-balance statistic: results in percent, phase in.
struct BayerMeansBlock {
  int32_t blue;
  int32_t green;
  int32_t red;
  int32_t phase;
};

inline constexpr int32_t kSignificantBits16 = 12;
inline constexpr int32_t kMinSignificantBits = 8;
inline constexpr int32_t kMaxSignificantBits = 16;

inline int32_t LimitSignificantBits(int32_t bits) {
  return bits < kMinSignificantBits ? kMinSignificantBits : bits > kMaxSignificantBits ? kMaxSignificantBits : bits;
}
