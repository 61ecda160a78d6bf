// Hue rotation and chroma scaling on the integer hexagon model: hue in
// 1/1530 of a turn, chroma scaled by a table of 256ths. In place; the fourth
// channel of 32 and 64-bit pixels becomes 0. 48/64-bit channels are taken to
// 8 bits (shifted by bits - 8, saturated) and shifted back. Parameters:
// HueBlock (hue, 0, saturation, significant bits); OpContext.
#pragma once

#include "image/dib_image.h"

extern const PixelOp HueSat24;
extern const PixelOp HueSat32;
extern const PixelOp HueSat48;
extern const PixelOp HueSat64;

// Hue offset in 1/1530 of a turn (0..1529) for a rotation in degrees.
int32_t HueOffset(int32_t hueDegrees);
