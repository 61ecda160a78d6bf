// Hue rotation of whole rows in blocks of pixels, written without branches
// so that the compiler turns each step into vector code (hue_saturation.cpp,
// baseline). The AVX2 and AVX-512 kernels (hue_saturation_avx2.cpp,
// hue_saturation_avx512.cpp) share the row parameters and RunBlocks.
// Everything here has internal linkage, so the builds never stand in for
// each other.
#pragma once

#include <cstdint>

#include "imaging/filter_tables.h"
#include "imaging/pixel_op.h"

struct HueRowParams {
  int32_t sectors;   // whole sectors of the hue offset
  int32_t fraction;  // remainder within a sector
  const int32_t* chroma;
  int32_t chromaScale;  // the same chroma table as a factor (ChromaScale)
  const int32_t* reciprocals;
  int32_t down;      // shift of 16-bit samples to 8 bits
  const int32_t* after;  // 8-bit result to stored sample, null: shifted back up
  // `after` as two byte tables, the low bytes and then the high bytes
  // (kByteTableSize each), when it is set.
  const uint8_t* afterBytes;
};

namespace {

constexpr int32_t kHueBlock = 16;
constexpr int32_t kHueSectorSteps = 255;
constexpr int32_t kHueSectors = 6;

// Which of a pixel's three values channels B, G, R take in each sector (the
// sum of base, offset and carry taken modulo 6): the largest n + w, the
// middle one, or n; the middle value rises in odd sectors.
enum class HuePart { kTop, kMiddle, kBottom };
constexpr HuePart kHueParts[kHueSectors][3] = {
    {HuePart::kMiddle, HuePart::kBottom, HuePart::kTop}, {HuePart::kBottom, HuePart::kMiddle, HuePart::kTop},
    {HuePart::kBottom, HuePart::kTop, HuePart::kMiddle}, {HuePart::kMiddle, HuePart::kTop, HuePart::kBottom},
    {HuePart::kTop, HuePart::kMiddle, HuePart::kBottom}, {HuePart::kTop, HuePart::kBottom, HuePart::kMiddle}};

// By value: std::max's reference result reads as a conditional load, which
// keeps the loops from vectorising.
inline int32_t Larger(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// One block, channels as 8-bit values in, new values out (in place).
inline void RotateBlock(int32_t (&r)[kHueBlock], int32_t (&g)[kHueBlock], int32_t (&b)[kHueBlock],
                        const HueRowParams& h) {
  int32_t c[kHueBlock], l[kHueBlock], base[kHueBlock], p[kHueBlock];
  for (int i = 0; i < kHueBlock; ++i) {
    const int32_t hi = Larger(Larger(r[i], g[i]), b[i]), lo = Smaller(Smaller(r[i], g[i]), b[i]);
    c[i] = hi - lo, l[i] = hi + lo;
    const bool redFirst = r[i] >= g[i];
    const int32_t candidate = redFirst ? r[i] : g[i];
    int32_t sector = redFirst ? 1 : 3, pos = redFirst ? g[i] - b[i] : b[i] - r[i];
    const bool blueTop = b[i] > candidate;
    sector = blueTop ? 5 : sector;
    pos = blueTop ? r[i] - g[i] : pos;
    const bool wrap = pos < 0;
    base[i] = sector - (wrap ? 1 : 0);
    p[i] = pos + (wrap ? c[i] : 0);
  }
  // The two table lookups.
  int32_t chroma[kHueBlock], reciprocal[kHueBlock];
  for (int i = 0; i < kHueBlock; ++i) chroma[i] = h.chroma[c[i]], reciprocal[i] = h.reciprocals[c[i]];
  for (int i = 0; i < kHueBlock; ++i) {
    // C = 0 gives w = q = 0 below (table entries 0), so gray stays n, n, n.
    // Selections are masks (all ones when true) so SSE2 has no branch either.
    const int32_t lid = l[i] < 256 ? l[i] : 511 - l[i];
    const int32_t scaled = Smaller(chroma[i], lid);
    const int32_t n = (l[i] - scaled) >> 1;
    const int32_t w = ((l[i] + scaled) >> 1) - n;
    int32_t v = ((p[i] * reciprocal[i] + 0x8000) >> 16) + h.fraction;
    const int32_t carry = -static_cast<int32_t>(v >= kHueSectorSteps);
    v -= kHueSectorSteps & carry;
    int32_t s = base[i] + h.sectors - carry;
    s -= kHueSectors & -static_cast<int32_t>(s >= kHueSectors);  // base + sectors + 1 is at most 11
    const int32_t q = (w * v + 128) >> 8, falling = w - q;
    const auto in = [s](int32_t sector) { return -static_cast<int32_t>(s == sector); };
    r[i] = n + (w & (in(0) | in(1))) + (falling & in(2)) + (q & in(5));
    g[i] = n + (q & in(1)) + (w & (in(2) | in(3))) + (falling & in(4));
    b[i] = n + (falling & in(0)) + (q & in(3)) + (w & (in(4) | in(5)));
  }
}

template <typename Sample, int kStep, bool kMapped>
void RotateRowBlocksAs(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  for (int32_t x = 0; x + kHueBlock <= count; x += kHueBlock) {
    int32_t r[kHueBlock], g[kHueBlock], b[kHueBlock];
    const Sample* s = src + x * kStep;
    for (int i = 0; i < kHueBlock; ++i) {
      b[i] = Smaller(s[i * kStep] >> h.down, 255);
      g[i] = Smaller(s[i * kStep + 1] >> h.down, 255);
      r[i] = Smaller(s[i * kStep + 2] >> h.down, 255);
    }
    RotateBlock(r, g, b, h);
    if constexpr (kMapped) {
      for (int i = 0; i < kHueBlock; ++i) b[i] = h.after[b[i]], g[i] = h.after[g[i]], r[i] = h.after[r[i]];
    } else {
      for (int i = 0; i < kHueBlock; ++i) b[i] <<= h.down, g[i] <<= h.down, r[i] <<= h.down;
    }
    Sample* d = dst + x * kStep;
    for (int i = 0; i < kHueBlock; ++i) {
      d[i * kStep] = static_cast<Sample>(b[i]);
      d[i * kStep + 1] = static_cast<Sample>(g[i]);
      d[i * kStep + 2] = static_cast<Sample>(r[i]);
      if constexpr (kStep == 4) d[i * kStep + 3] = 0;
    }
  }
}

template <typename Sample>
using BlockLoop = void (*)(const Sample*, Sample*, int32_t, const HueRowParams&);

// The whole blocks of `kBlock` pixels of a row through the loop for the
// mapping, chosen once per row; returns the pixels done.
template <int32_t kBlock, typename Sample>
int32_t RunBlocks(BlockLoop<Sample> mapped, BlockLoop<Sample> shifted, const Sample* src, Sample* dst, int32_t count,
                  const HueRowParams& h) {
  (h.after ? mapped : shifted)(src, dst, count, h);
  return count / kBlock * kBlock;
}

template <typename Sample, int kStep>
int32_t RotateRowBlocks(const Sample* src, Sample* dst, int32_t count, const HueRowParams& h) {
  return RunBlocks<kHueBlock, Sample>(RotateRowBlocksAs<Sample, kStep, true>, RotateRowBlocksAs<Sample, kStep, false>,
                                      src, dst, count, h);
}

}  // namespace

// Whole blocks of a row on the AVX2 build, null when there is none.
using HueRowBlocks8 = int32_t (*)(const uint8_t*, uint8_t*, int32_t, const HueRowParams&);
using HueRowBlocks16 = int32_t (*)(const uint16_t*, uint16_t*, int32_t, const HueRowParams&);
HueRowBlocks8 HueRowBlocksAvx2(const uint8_t*, int32_t step);
HueRowBlocks16 HueRowBlocksAvx2(const uint16_t*, int32_t step);
// Every pixel of a row on the AVX-512 build, null when there is none.
HueRowBlocks8 HueRowBlocksAvx512(const uint8_t*, int32_t step);
HueRowBlocks16 HueRowBlocksAvx512(const uint16_t*, int32_t step);
