// JPEG encoding of a bottom-up 8-bit (gray) or 24-bit (B, G, R) image with
// libjpeg: default settings, the given quality with baseline tables, and
// optionally the simple progression. The last memory row becomes the first
// scanline. Writes `path` directly; SaveImageFile stages it.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

// 1 when written; 0 when the file cannot be opened, the image is neither 8
// nor 24 bits, or libjpeg reports an error (a failed write included). Errors
// never end the process and print nothing.
int32_t WriteJpegFile(const char* path, const CDibImage& image, int32_t quality, bool progressive);
