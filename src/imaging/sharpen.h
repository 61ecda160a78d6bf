// Unsharp mask: each sample plus strength / 10 of its difference from the
// mean of its 4 x 4 block (rows r-2 .. r+1, columns c-2 .. c+1). Reads the
// copy taken before it (source) and writes the output (destination); the
// two outermost rows and columns are not written. Parameters: ValueBlock
// (strength in tenths, significant bits of 16-bit samples); OpContext.
#pragma once

#include "image/dib_image.h"

extern const PixelOp Sharpen8;
extern const PixelOp Sharpen16;
extern const PixelOp Sharpen24;
extern const PixelOp Sharpen48;
