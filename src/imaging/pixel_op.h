// Adapter from the pixel-operation signature to a body taking one argument
// record, with the row addressing every operation needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/op_params.h"

struct PixelOpArgs {
  uint8_t* dst;
  const uint8_t* src;
  DibRect rect;  // source columns and memory rows
  int32_t dstX;
  int32_t dstRow;
  uint16_t dstBytesPerPixel;
  uint16_t srcBytesPerPixel;
  int32_t dstStride;
  int32_t srcStride;
  void* param1;
  void* param2;

  int32_t Width() const { return rect.right - rect.left; }
  int32_t Height() const { return rect.bottom - rect.top; }
  // Row r of the rectangle (0 = its first row), at its first column.
  const uint8_t* SrcRow(int32_t r) const {
    return src + static_cast<ptrdiff_t>(rect.top + r) * srcStride + rect.left * srcBytesPerPixel;
  }
  uint8_t* DstRow(int32_t r) const {
    return dst + static_cast<ptrdiff_t>(dstRow + r) * dstStride + dstX * dstBytesPerPixel;
  }
  // The source rectangle's first row and column, addressed with the source stride.
  const uint8_t* SrcOrigin() const { return SrcRow(0); }
  template <typename Block>
  Block* Params() const {
    return OpBlock<Block>(param1);
  }
  OpContext* Context() const { return OpContextOf(param2); }
  BandPool* Pool() const { return Context() ? Context()->pool : nullptr; }
  FilterTables* Tables() const { return Context() ? Context()->tables : nullptr; }
};

template <int32_t (*Body)(const PixelOpArgs&)>
int32_t AsPixelOp(uint8_t* dst, const uint8_t* src, const DibRect* rect, int32_t dstX, int32_t dstRow,
                  uint16_t dstBytesPerPixel, uint16_t srcBytesPerPixel, int32_t dstStride, int32_t srcStride,
                  void* param1, void* param2) {
  if (!dst || !src || !rect) return 0;
  return Body(PixelOpArgs{dst, src, *rect, dstX, dstRow, dstBytesPerPixel, srcBytesPerPixel, dstStride, srcStride,
                          param1, param2});
}

// Rows per band when an operation splits its rows over the pool.
inline constexpr int32_t kMinBandRows = 16;
