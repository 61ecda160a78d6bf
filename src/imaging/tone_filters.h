// Gamma, contrast and brightness: one table lookup per sample, in place.
// Gray variants touch the one sample, colour variants B, G, R of each pixel
// (the 24 and 48-bit names cover 32 and 64 bits). Parameters: ValueBlock
// (value, significant bits of 16-bit samples); OpContext.
//
// ToneCurve runs gamma, contrast and brightness in that order in one pass
// through their composed table (ToneCurveBlock; neutral steps skipped), with
// the same result as the three filters one after the other.
#pragma once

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
