// Hue rotation and chroma scaling on the integer hexagon model: hue in
// 1/1530 of a turn, chroma scaled by a table of 256ths. In place; the fourth
// channel of 32 and 64-bit pixels becomes 0. 48/64-bit channels are taken to
// 8 bits (shifted by bits - 8, saturated) and shifted back. Parameters:
// HueBlock (hue, 0, saturation, significant bits); OpContext.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "imaging/op_params.h"

class FilterTables;

extern const PixelOp HueSat24;
extern const PixelOp HueSat32;
extern const PixelOp HueSat48;
extern const PixelOp HueSat64;

// Hue offset in 1/1530 of a turn (0..1529) for a rotation in degrees.
int32_t HueOffset(int32_t hueDegrees);

// The op on rows [first, end) of a 24..64-bit image in place, followed in
// the same pass by the composed tone curve of `curve` (ToneCurve24/48): the
// frame pipeline's bands. With hue/saturation's 8-bit results the curve is a
// 256-entry table. The tables come from `tables` (built there on first use,
// so call once from one thread before handing bands to others). False for
// other depths or rows outside the image.
bool HueSatThenCurve(CDibImage& image, const HueBlock& block, const ToneCurveBlock& curve, FilterTables& tables,
                     int32_t first, int32_t end);
// The same on rows [first, end) of `width` pixels of `bitCount` bits,
// `stride` bytes apart from row 0 at `bits`.
bool HueSatThenCurve(uint8_t* bits, int32_t stride, int32_t width, int32_t bitCount, const HueBlock& block,
                     const ToneCurveBlock& curve, FilterTables& tables, int32_t first, int32_t end);
