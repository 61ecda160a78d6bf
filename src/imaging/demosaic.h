// Bayer demosaic passes: 8-bit raw into 24/32-bit colour and 16-bit raw into
// 48/64-bit colour. Always run as a pair, interior first, with the same
// rectangle, which is the frame: its first row and column fix the phase.
// Parameters: DemosaicBlock (phase, red, green, blue gains); OpContext.
#pragma once

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/op_params.h"

extern const PixelOp DemosaicInterior8;
extern const PixelOp DemosaicBorder8;
extern const PixelOp DemosaicInterior16;
extern const PixelOp DemosaicBorder16;

// Both passes over the whole frame in one run of bands: each band's rows
// get their interior and border pixels, then `afterRows` (when given) runs
// on those output rows while they are still in cache. The same pixels as
// the pair of operations. False when the depths do not fit (then only
// `afterRows` runs, on every row).
bool DemosaicFrame(CDibImage& color, const CDibImage& raw, const DemosaicBlock& block, BandPool* pool,
                   const BandBody* afterRows);
