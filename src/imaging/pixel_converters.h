// Row spreaders, the colour-to-gray conversion and the pixel-format
// converters used by the preview, the file writers and the recorder. None
// takes parameters.
//
// "Flip" members reverse the rows: destination row i takes source row
// (rectangle bottom - 1 - i). Shifts act on each 16-bit sample; a right shift
// keeps the low 8 bits of the shifted value.
#pragma once

#include "image/dib_image.h"

// In place: moves tightly packed rows to their stride positions.
extern const PixelOp SpreadRows8;
extern const PixelOp SpreadRows16;

// 24 -> 8: (30 R + 59 G + 11 B) / 100.
extern const PixelOp Rgb24ToGray8;

extern const PixelOp Cvt16To8Shr4;       // 16 -> 8, >> 4
extern const PixelOp Cvt16To8Shr4Flip;   // 16 -> 8, >> 4, rows reversed
extern const PixelOp Cvt16To16Shl4;      // 16 -> 16, << 4
extern const PixelOp Cvt32To24;          // 32 -> 24, X dropped
extern const PixelOp Cvt48To24Shr4;      // 48/64 -> 24, >> 4
extern const PixelOp Cvt48To24Shr4Flip;  // 48/64 -> 24, >> 4, rows reversed
extern const PixelOp Cvt48To48Shl4;      // 48 -> 48, << 4
extern const PixelOp Cvt48To48Shl4Swap;  // 48 -> 48, << 4, red and blue exchanged
extern const PixelOp Cvt64To64Shl4;      // 48/64 -> 64, << 4, fourth word 0xFFFF
extern const PixelOp Cvt64To64Shl4Swap;  // as above with red and blue exchanged
extern const PixelOp Cvt24To24Flip;      // 24/32 -> 24, rows reversed
extern const PixelOp CopyRowsFlip;       // any -> same: min of the strides per row, rows reversed
extern const PixelOp Cvt24To24Swap;      // 24 -> 24, red and blue exchanged
extern const PixelOp Cvt32To32Alpha;     // 32 -> 32, fourth byte inverted
