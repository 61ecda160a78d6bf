// "Bayer convert": gray coefficients by Bayer class for 8 and 16-bit raw
// gray images, and their automatic measurement.
//
// A pixel's class is its row class (0..3, cycling with the row) and column
// class (0..1); row 0 / column 0 start at class 1 for phases 1, 3 (rows) and
// 2, 3 (columns). GrayBlock.coefficients is indexed by row class x 2 +
// column class, i.e. gain G1, R, B, G2, then offset G1, R, B, G2.
#pragma once

#include "image/dib_image.h"

inline constexpr int32_t kGrayClasses = 8;
inline constexpr int32_t kGrayUnity = 128;

// In place: value x coefficient / 128, truncated and limited to the range.
// Parameters: GrayBlock; OpContext.
extern const PixelOp GrayCoeff8;
extern const PixelOp GrayCoeff16;

// Measures the coefficients that bring every class's mean (of samples that
// are neither 0 nor saturated) up to the brightest class's, into the block.
// Returns 1 when it did, 0 when a class had no such sample (block unchanged).
extern const PixelOp GrayCoeffAuto;
