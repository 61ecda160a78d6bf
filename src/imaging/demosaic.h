// Bayer demosaic passes: 8-bit raw into 24/32-bit colour and 16-bit raw into
// 48/64-bit colour. Always run as a pair, interior first, with the same
// rectangle, which is the frame: its first row and column fix the phase.
// Parameters: DemosaicBlock (phase, red, green, blue gains); OpContext.
#pragma once

#include "image/dib_image.h"

extern const PixelOp DemosaicInterior8;
extern const PixelOp DemosaicBorder8;
extern const PixelOp DemosaicInterior16;
extern const PixelOp DemosaicBorder16;
