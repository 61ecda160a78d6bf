// PNG encoding with libpng: IHDR only (no gAMA, sRGB, pHYs or text), no
// interlace, the library's default compression and filters, B, G, R[, A]
// memory order swapped by libpng. Writes `path` directly; SaveImageFile
// stages it.
#pragma once

#include <cstdint>

// Rows of `pixels` lie at the bitmap stride of `bitCount` (width * bytes per
// pixel rounded up to 4), first row first. Bit counts 8 and 16 give gray, 24
// and 48 RGB, 32 and 64 RGBA; 16, 48 and 64 bits are little-endian words and
// become 16-bit samples. 1 when written; 0 when the file cannot be opened,
// the bit count is none of these, or libpng reports an error, whose message
// goes to the standard error stream as "libpng error: ...".
int32_t WritePngFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t bitCount);

// As WritePngFile, with 16-bit samples already high byte first.
int32_t WritePngFileBigEndian(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t bitCount);
