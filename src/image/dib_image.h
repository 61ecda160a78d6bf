// CDibImage: a device-independent bitmap that every frame lives in.
//
// 8, 16, 24 and 32-bit images are bitmap sections selected into a memory
// device context, so the drawing services can copy from them; 48 and 64-bit
// images are plain zeroed memory. Memory row 0 is the first sensor row, which
// the drawing services show at the bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/drawing_surface.h"

struct DibRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Every pixel operation: destination and source pixels, the clipped source
// rectangle in memory rows, the destination column and memory row, bytes per
// pixel, strides and two opaque parameters (parameter blocks travel as a
// pointer to a pointer to the block).
using PixelOp = int32_t (*)(uint8_t* dst, const uint8_t* src, const DibRect* rect, int32_t dstX, int32_t dstRow,
                            uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel, int32_t dstStride, int32_t srcStride,
                            void* param1, void* param2);

// Scaling operations: both rectangles in memory coordinates and the image
// sizes packed as width | height << 32.
using ScaleOp = int32_t (*)(uint8_t* dst, const uint8_t* src, const DibRect* dstRect, const DibRect* srcRect,
                            uint64_t dstSize, uint64_t srcSize, uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel,
                            int32_t dstStride, int32_t srcStride, void* param1, void* param2);

inline uint64_t PackImageSize(int32_t width, int32_t height) {
  return static_cast<uint32_t>(width) | (static_cast<uint64_t>(static_cast<uint32_t>(height)) << 32);
}

// The parameter block behind an operation's parameter (a pointer to a
// pointer to the block); null when there is none.
template <typename Block>
Block* OpBlock(void* param) {
  return param ? *static_cast<Block**>(param) : nullptr;
}

enum PaletteMode : int32_t { kPaletteGrayRamp = 0, kPaletteApply = 2 };

class CDibImage {
 public:
  CDibImage();
  ~CDibImage();
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;

  // 1 on success. Argument errors leave the image as it was; allocation
  // failures leave it empty. Depths are 8, 16, 24, 32, 48 and 64 bits.
  int32_t Create(int32_t width, int32_t height, int32_t bitCount);
  // Same size and depth as the source; pixels and colour table are not copied.
  int32_t CreateLike(const CDibImage* source);
  void Release();
  // Mode 0 stores the gray ramp and applies it; mode 2 applies `count`
  // caller entries from `start` to the bitmap only. Always 1.
  int32_t SetPalette(int32_t mode, const platform::RgbQuad* colors, int32_t start, int32_t count);

  // Clips the source rectangle (whole source when null; displayed
  // coordinates, row 0 at the top) placed at (x, y) in the destination,
  // turns it into memory rows and calls `op` once. 0 when nothing is left or
  // `op` is null, else the op's result. Source and destination may be one image.
  static int32_t Run(CDibImage* destination, PixelOp op, const CDibImage* source, const DibRect* sourceRect, int32_t x,
                     int32_t y, void* param1, void* param2);
  // Calls `op` with both rectangles in memory coordinates, whole images when
  // null. 0 when `op` is null or a rectangle does not lie inside its image.
  static int32_t RunScaled(CDibImage* destination, ScaleOp op, const CDibImage* source, const DibRect* sourceRect,
                           const DibRect* destinationRect, void* param1, void* param2);

  // Copies the source rectangle (whole source when null; displayed
  // coordinates) to (x, y). 0 unless both images are bitmap sections.
  int32_t BltFrom(const CDibImage* source, const DibRect* sourceRect, int32_t x, int32_t y);
  // Writes a BMP file: headers, the colour table up to 8 bits, then the
  // pixel memory as it lies. 0 when the file cannot be written completely.
  int32_t SaveBmp(const char* path) const;

  bool Empty() const { return bits == nullptr; }
  bool IsPlainMemory() const { return bits != nullptr && bitmap == nullptr; }
  int32_t BytesPerPixel() const { return bitCount / 8; }
  size_t ImageBytes() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
  uint8_t* Row(int32_t memoryRow) const { return bits + static_cast<ptrdiff_t>(memoryRow) * stride; }

  platform::BitmapInfoHeader header;
  platform::RgbQuad palette[platform::kColorTableEntries];
  std::unique_ptr<platform::DeviceContext> memDC;
  std::unique_ptr<platform::DibSection> bitmap;
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  uint16_t bitCount = 0;
  platform::DibSection* previousBitmap = nullptr;

 private:
  int32_t Allocate(const platform::DeviceContext* reference);
  void ResetHeader();
};
