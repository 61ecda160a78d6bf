// Unsharp mask: each sample plus strength / 10 of its difference from the
// mean of its 4 x 4 block (rows r-2 .. r+1, columns c-2 .. c+1). Reads the
// copy taken before it (source) and writes the output (destination); the
// two outermost rows and columns are not written. Parameters: ValueBlock
// (strength in tenths, significant bits of 16-bit samples); OpContext.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "imaging/op_params.h"

class BandPool;

extern const PixelOp Sharpen8;
extern const PixelOp Sharpen16;
extern const PixelOp Sharpen24;
extern const PixelOp Sharpen48;

// The op over the whole output followed by the brightness filter (value
// `brightness`, 0 for none) on each B, G, R (or gray) sample of it, edges
// included, in one pass: the brightness that comes after sharpening, with
// the same top as the block's. False when the images do not fit.
bool SharpenThenBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                         BandPool* pool);
// The same over output rows [first, end) only, on the calling thread; the
// source rows they read (two above to one below) must be final. 8-bit
// samples take the brightness from `brightness8`, the filter tables'
// Brightness8(brightness).
bool SharpenRowsThenBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                             const uint8_t* brightness8, int32_t first, int32_t end);
