// TIFF encoding with libtiff: uncompressed, contiguous samples, the whole
// image as one strip of tightly packed rows, first sensor row first. 16-bit
// samples are little-endian, on the full scale (v << 4). Writes `path`
// directly; SaveImageFile stages it.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

// Per depth: 8 and 16 bits one gray sample (BlackIsZero); 24 bits R, G, B;
// 32 bits R, G, B, 0; 48 bits R, G, B; 64 bits R, G, B, 0xFFFF. 1 when the
// strip and the directory were written; 0 otherwise. libtiff's messages are
// kept away from the standard streams.
int32_t WriteTiffFile(const char* path, const CDibImage& image);
