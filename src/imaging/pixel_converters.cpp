/*
 * Converts rectangles of pixels between gray and colour formats and between 8-bit and 16-bit
 * samples. The published operations at the end wrap a body in AsPixelOp, which returns 0 for a
 * null destination, source or rectangle before the body runs. Most bodies hand a small per-pixel
 * function to ConvertRows, which checks the pixel sizes and walks the rows; the row spreaders and
 * CopyRowsFlipBody move whole rows themselves. No state is kept between calls. A result of 0 means
 * nothing was written, 1 means the operation ran.
 */
#include "imaging/pixel_converters.h"

#include <algorithm>
#include <cstring>

#include "imaging/pixel_op.h"

namespace {

enum class Rows { kKept, kReversed };

// Goes through memcpy because the byte pointer need not be aligned for a 16-bit read.
uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void PutWord(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }

// One pass over the rectangle applying `pixel(src, dst)` with the pixel sizes
// fixed at compile time, so the row loops need no per-pixel arithmetic on
// run-time sizes.
template <int kSrcBytes, int kDstBytes, Rows kRows, class Pixel>
int32_t ConvertRows(const PixelOpArgs& a, Pixel pixel) {
  // The pointer steps below use the compile-time sizes, so a mismatch has to stop here or pixels
  // would be read at wrong offsets. An empty rectangle passes, runs no loop and returns 1.
  if (a.srcBytesPerPixel != kSrcBytes || a.dstBytesPerPixel != kDstBytes) return 0;
  const int32_t w = a.Width(), h = a.Height();
  for (int32_t i = 0; i < h; ++i) {
    // Only the source order changes: with h = 4, destination row 0 reads source row 3 and row 3
    // reads row 0.
    const uint8_t* src = a.SrcRow(kRows == Rows::kReversed ? h - 1 - i : i);
    uint8_t* dst = a.DstRow(i);
    for (int32_t c = 0; c < w; ++c) pixel(src + c * kSrcBytes, dst + c * kDstBytes);
  }
  return 1;
}

// Sources that come as 48 or 64 bits.
template <int kDstBytes, Rows kRows, class Pixel>
int32_t ConvertWide(const PixelOpArgs& a, Pixel pixel) {
  // Any size other than 8 takes the 6-byte version, whose own check then refuses everything but 6.
  return a.srcBytesPerPixel == 8 ? ConvertRows<8, kDstBytes, kRows>(a, pixel)
                                 : ConvertRows<6, kDstBytes, kRows>(a, pixel);
}

template <int kBytes>
int32_t SpreadRows(const PixelOpArgs& a) {
  // Works from the start of the destination buffer and ignores the source pointer and the
  // rectangle's position. With 1-byte pixels, width 5 and stride 8, row 2 moves from offset 10 to
  // 16, then row 1 from 5 to 8. That last move overlaps itself, hence memmove; row 0 is already in
  // place.
  if (a.dstBytesPerPixel != kBytes) return 0;
  const size_t packed = static_cast<size_t>(a.Width()) * kBytes;
  if (packed == static_cast<size_t>(a.dstStride)) return 1;
  // The last row first, so no row is overwritten before it has moved.
  for (int32_t r = a.Height() - 1; r > 0; --r)
    std::memmove(a.dst + static_cast<size_t>(r) * a.dstStride, a.dst + r * packed, packed);
  return 1;
}

// 4095 becomes 255, but 4096 becomes 256 and wraps to 0, so samples should not exceed 12 bits.
constexpr uint8_t Shr4(uint16_t v) { return static_cast<uint8_t>(v >> 4); }
// The top four bits are lost: 4095 becomes 65520, while 4096 becomes 0.
constexpr uint16_t Shl4(uint16_t v) { return static_cast<uint16_t>(v << 4); }

// Three 16-bit channels shifted left, in order or with red and blue swapped.
template <bool kSwap>
void Bgr16Shl4(const uint8_t* s, uint8_t* d) {
  // All three samples are read before any is written, so the swap also holds when s and d are the
  // same pixel.
  const uint16_t b = Word(s), g = Word(s + 2), r = Word(s + 4);
  PutWord(d, Shl4(kSwap ? r : b));
  PutWord(d + 2, Shl4(g));
  PutWord(d + 4, Shl4(kSwap ? b : r));
}

constexpr uint16_t kOpaqueWord = 0xFFFF;

int32_t Rgb24ToGray8Body(const PixelOpArgs& a) {
  // The weights add up to 100, so white stays 255 and the result fits a byte; the division
  // truncates.
  const auto gray = [](const uint8_t* s, uint8_t* d) {
    *d = static_cast<uint8_t>((30 * s[2] + 59 * s[1] + 11 * s[0]) / 100);
  };
  return a.srcBytesPerPixel == 4 ? ConvertRows<4, 1, Rows::kKept>(a, gray) : ConvertRows<3, 1, Rows::kKept>(a, gray);
}

template <Rows kRows>
int32_t Cvt16To8Body(const PixelOpArgs& a) {
  return ConvertRows<2, 1, kRows>(a, [](const uint8_t* s, uint8_t* d) { *d = Shr4(Word(s)); });
}

int32_t Cvt16To16Shl4Body(const PixelOpArgs& a) {
  return ConvertRows<2, 2, Rows::kKept>(a, [](const uint8_t* s, uint8_t* d) { PutWord(d, Shl4(Word(s))); });
}

template <int kSrcBytes, Rows kRows>
int32_t CopyBgr8Body(const PixelOpArgs& a) {
  return ConvertRows<kSrcBytes, 3, kRows>(a, [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, 3); });
}

int32_t Cvt24To24FlipBody(const PixelOpArgs& a) {
  return a.srcBytesPerPixel == 4 ? CopyBgr8Body<4, Rows::kReversed>(a) : CopyBgr8Body<3, Rows::kReversed>(a);
}

template <Rows kRows>
int32_t Cvt48To24Body(const PixelOpArgs& a) {
  return ConvertWide<3, kRows>(a, [](const uint8_t* s, uint8_t* d) {
    d[0] = Shr4(Word(s)), d[1] = Shr4(Word(s + 2)), d[2] = Shr4(Word(s + 4));
  });
}

template <bool kSwap>
int32_t Cvt48To48Body(const PixelOpArgs& a) {
  return ConvertRows<6, 6, Rows::kKept>(a, Bgr16Shl4<kSwap>);
}

template <bool kSwap>
int32_t Cvt64To64Body(const PixelOpArgs& a) {
  return ConvertWide<8, Rows::kKept>(a, [](const uint8_t* s, uint8_t* d) {
    // A fourth source word, if there is one, is not read; the output's is overwritten with the
    // constant.
    Bgr16Shl4<kSwap>(s, d);
    PutWord(d + 6, kOpaqueWord);
  });
}

int32_t CopyRowsFlipBody(const PixelOpArgs& a) {
  // Copies from column 0 whatever the rectangle's left edge or the pixel size, padding included.
  // Both strides must be positive, as the smaller one becomes an unsigned byte count.
  const size_t bytes = static_cast<size_t>(std::min(a.dstStride, a.srcStride));
  const int32_t h = a.Height();
  for (int32_t i = 0; i < h; ++i) {
    std::memcpy(a.dst + static_cast<ptrdiff_t>(a.dstRow + i) * a.dstStride,
                a.src + static_cast<ptrdiff_t>(a.rect.bottom - 1 - i) * a.srcStride, bytes);
  }
  return 1;
}

int32_t Cvt24To24SwapBody(const PixelOpArgs& a) {
  // d[0] is written before s[0] is read, so unlike Bgr16Shl4 this needs separate source and
  // destination pixels.
  return ConvertRows<3, 3, Rows::kKept>(a, [](const uint8_t* s, uint8_t* d) { d[0] = s[2], d[1] = s[1], d[2] = s[0]; });
}

int32_t Cvt32To32AlphaBody(const PixelOpArgs& a) {
  return ConvertRows<4, 4, Rows::kKept>(a, [](const uint8_t* s, uint8_t* d) {
    std::memcpy(d, s, 3);
    d[3] = static_cast<uint8_t>(~s[3]);
  });
}

}  // namespace

// Namespace-scope constants are internal to their file by default; the extern declarations in the
// included header give these external linkage.
const PixelOp SpreadRows8 = AsPixelOp<SpreadRows<1>>;
const PixelOp SpreadRows16 = AsPixelOp<SpreadRows<2>>;
const PixelOp Rgb24ToGray8 = AsPixelOp<Rgb24ToGray8Body>;
const PixelOp Cvt16To8Shr4 = AsPixelOp<Cvt16To8Body<Rows::kKept>>;
const PixelOp Cvt16To8Shr4Flip = AsPixelOp<Cvt16To8Body<Rows::kReversed>>;
const PixelOp Cvt16To16Shl4 = AsPixelOp<Cvt16To16Shl4Body>;
const PixelOp Cvt32To24 = AsPixelOp<CopyBgr8Body<4, Rows::kKept>>;
const PixelOp Cvt48To24Shr4 = AsPixelOp<Cvt48To24Body<Rows::kKept>>;
const PixelOp Cvt48To24Shr4Flip = AsPixelOp<Cvt48To24Body<Rows::kReversed>>;
const PixelOp Cvt48To48Shl4 = AsPixelOp<Cvt48To48Body<false>>;
const PixelOp Cvt48To48Shl4Swap = AsPixelOp<Cvt48To48Body<true>>;
const PixelOp Cvt64To64Shl4 = AsPixelOp<Cvt64To64Body<false>>;
const PixelOp Cvt64To64Shl4Swap = AsPixelOp<Cvt64To64Body<true>>;
const PixelOp Cvt24To24Flip = AsPixelOp<Cvt24To24FlipBody>;
const PixelOp CopyRowsFlip = AsPixelOp<CopyRowsFlipBody>;
const PixelOp Cvt24To24Swap = AsPixelOp<Cvt24To24SwapBody>;
const PixelOp Cvt32To32Alpha = AsPixelOp<Cvt32To32AlphaBody>;
