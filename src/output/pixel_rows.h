// Row loops of the output converters: one pass over a whole image with the
// pixel sizes fixed at compile time, so the inner loops vectorise and carry
// no run-time size arithmetic.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/dib_image.h"

namespace output {

static_assert(std::endian::native == std::endian::little, "pixel words and file integers are little-endian");

enum class RowOrder { kKept, kReversed };

inline uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline void PutWord(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }
// High byte first, as PNG stores 16-bit samples.
inline void PutWordBigEndian(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline uint8_t Shr4(uint16_t v) { return static_cast<uint8_t>(v >> 4); }
inline uint16_t Shl4(uint16_t v) { return static_cast<uint16_t>(v << 4); }

inline constexpr uint16_t kOpaqueWord = 0xFFFF;

// Calls pixel(src, dst) for every pixel of `source`; destination row i (at
// dst + i * dstStride) takes source memory row i, or row height - 1 - i when
// the rows are reversed.
template <int kSrcBytes, int kDstBytes, RowOrder kOrder, class Pixel>
void ConvertRows(const CDibImage& source, uint8_t* dst, size_t dstStride, Pixel pixel) {
  const int32_t w = source.width, h = source.height;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* s = source.Row(kOrder == RowOrder::kReversed ? h - 1 - i : i);
    uint8_t* d = dst + static_cast<size_t>(i) * dstStride;
    for (int32_t c = 0; c < w; ++c) pixel(s + c * kSrcBytes, d + c * kDstBytes);
  }
}

// Whole rows copied, `rowBytes` of each.
template <RowOrder kOrder>
void CopyRows(const CDibImage& source, uint8_t* dst, size_t dstStride, size_t rowBytes) {
  const int32_t h = source.height;
  for (int32_t i = 0; i < h; ++i)
    std::memcpy(dst + static_cast<size_t>(i) * dstStride, source.Row(kOrder == RowOrder::kReversed ? h - 1 - i : i),
                rowBytes);
}

}  // namespace output
