// Still-image files of an output image: BMP, RAW, JPEG, PNG and TIFF.
//
// SaveImageFile is what the camera's save call runs with its frame lock held
// on the current output image. The file appears at `path` only when it was
// written completely; on any failure the file that was there stays as it was
// and no partial file is left (see CFileAccess). No error codes are pushed
// here: the result is the only report.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

// Third argument of the save calls.
enum ImageFileType : int32_t {
  kImageFileBmp = 0,
  kImageFileRaw = 1,
  kImageFileJpegFine = 2,    // quality 100
  kImageFileJpegNormal = 3,  // quality 70
  kImageFileJpegSmall = 4,   // quality 20
  kImageFilePng = 5,
  kImageFileTiff = 6,
};

// 1 when the file was written, 0 otherwise: an empty image, an unknown type
// (no file is created), a depth the format cannot take, a file that cannot
// be created, a write or library error.
//   BMP:  the image's depth, rows bottom-up, 8-bit files with the gray ramp.
//   RAW:  the pixel memory as it lies (first sensor row first, padding kept).
//   JPEG: 8/16-bit sources as one-component gray, others as RGB; 16-bit
//         channels keep bits 4..11; progressive.
//   PNG:  8/16-bit gray, 24/48-bit RGB, 32/64-bit RGBA; 16-bit samples on
//         the full scale (v << 4); alpha 255 - X for 32 bits, 0xFFFF for 64.
//   TIFF: uncompressed, one strip, samples as PNG but the fourth one 0
//         for 32 bits and 0xFFFF for 64 bits.
int32_t SaveImageFile(const CDibImage& image, const char* path, int32_t type);
