// Gamma, contrast and brightness: one table lookup per sample, in place.
// Gray variants touch the one sample, colour variants B, G, R of each pixel
// (the 24 and 48-bit names cover 32 and 64 bits). Parameters: ValueBlock
// (value, significant bits of 16-bit samples); OpContext.
//
// ToneCurve runs gamma, contrast and brightness in that order in one pass
// through their composed table (ToneCurveBlock; neutral steps skipped), with
// the same result as the three filters one after the other.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

extern const PixelOp Gamma8;
extern const PixelOp Gamma16;
extern const PixelOp Gamma24;
extern const PixelOp Gamma48;
extern const PixelOp Contrast8;
extern const PixelOp Contrast16;
extern const PixelOp Contrast24;
extern const PixelOp Contrast48;
extern const PixelOp Brightness8;
extern const PixelOp Brightness16;
extern const PixelOp Brightness24;
extern const PixelOp Brightness48;
extern const PixelOp ToneCurve8;
extern const PixelOp ToneCurve16;
extern const PixelOp ToneCurve24;
extern const PixelOp ToneCurve48;

// One row's lookup of a vector path: n samples from s to d through a table
// of their range; with keepFourth every fourth sample, from the first
// pixel's on, keeps what d had. The AVX-512 build's byte lookup, or null
// where there is none (words take the plain loop on every path).
template <typename Sample>
using ToneLookUpRow = void (*)(const Sample* s, Sample* d, int32_t n, const Sample* table, bool keepFourth);
ToneLookUpRow<uint8_t> ToneLookUpAvx512(const uint8_t*);
