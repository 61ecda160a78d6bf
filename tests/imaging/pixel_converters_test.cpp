/*
 * Checks the row and pixel format converters by running each through CDibImage::Run and comparing
 * the output with values computed sample by sample. Most converters are rows of the kConverters
 * table, where a small function gives the expected sample for a source position; one loop fills a
 * random source, converts it and looks up each destination sample through that function. Row
 * spreading, gray weighting, bit truncation and the flipped row copy have tests of their own with
 * hand-made data.
 */
#include "imaging/pixel_converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/reference_kernels.h"

namespace {

using reference::Sample;
using reference::SetSample;

TEST(SpreadRows, MovesPackedRowsToTheirStride) {
  for (int bits : {8, 16}) {
    CDibImage image;
    // 482 bytes are not a multiple of 4, so 8-bit rows have to move to a stride of 484. At 16 bits
    // a row is 964 bytes, which is already its stride, and the data must stay where it is.
    const int w = 482, h = 5, bpp = bits / 8;
    ASSERT_EQ(image.Create(w, h, bits), 1);
    ASSERT_EQ(image.stride, bits == 8 ? 484 : 964);
    // The transfer leaves rows back to back.
    for (int i = 0; i < w * h * bpp; ++i) image.bits[i] = static_cast<uint8_t>(i * 7 + i / 500);
    // Saved before the call, because the op spreads the rows within the same buffer. At 8 bits row
    // 1 moves to bytes 484 to 965 while row 2 still starts at 964, so going from the first row
    // down would overwrite row 2 before it is read.
    std::vector<uint8_t> packed(image.bits, image.bits + w * h * bpp);
    ASSERT_EQ(CDibImage::Run(&image, bits == 8 ? SpreadRows8 : SpreadRows16, &image, nullptr, 0, 0, nullptr, nullptr),
              1);
    for (int r = 0; r < h; ++r)
      ASSERT_EQ(std::memcmp(image.Row(r), packed.data() + r * w * bpp, w * bpp), 0) << bits << " row " << r;
  }
  // Row 1 of a 482-wide 8-bit frame goes from byte 482 to 484.
  CDibImage image;
  ASSERT_EQ(image.Create(482, 2, 8), 1);
  image.bits[482] = 99;
  CDibImage::Run(&image, SpreadRows8, &image, nullptr, 0, 0, nullptr, nullptr);
  EXPECT_EQ(image.bits[484], 99);
}

TEST(Rgb24ToGray8, WeightsThirtyFiftyNineEleven) {
  struct Case {
    int r, g, b, gray;
  };
  // Pure red is 255 * 30 / 100 = 76.5 and comes out as 76, so the fraction is dropped. The mixed
  // colour gives 3 + 11.8 + 3.3 = 18.1, which becomes 18.
  const Case cases[] = {{255, 0, 0, 76}, {255, 255, 255, 255}, {0, 255, 0, 150}, {0, 0, 255, 28}, {10, 20, 30, 18}};
  CDibImage color, gray;
  ASSERT_EQ(color.Create(5, 1, 24), 1);
  ASSERT_EQ(gray.Create(5, 1, 8), 1);
  for (int i = 0; i < 5; ++i) {
    color.bits[3 * i] = static_cast<uint8_t>(cases[i].b);
    color.bits[3 * i + 1] = static_cast<uint8_t>(cases[i].g);
    color.bits[3 * i + 2] = static_cast<uint8_t>(cases[i].r);
  }
  ASSERT_EQ(CDibImage::Run(&gray, Rgb24ToGray8, &color, nullptr, 0, 0, nullptr, nullptr), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gray.bits[i], cases[i].gray) << i;
}

// A 2 x 2 source of known samples: row r, column c, channel ch is 0x1000 *
// ... + distinct low bits, written in words or bytes as the depth needs.
struct ConverterCase {
  const char* name;
  PixelOp op;
  int srcBits, dstBits;
  // When set, destination row r is compared with source row 3 - r of the 4-row image.
  bool flipped;
  // Expected destination sample (ch of pixel c in row r) from the source.
  int (*expect)(const CDibImage& src, int r, int c, int ch);
  int dstChannels;
};

// The step comes from the source's own depth, so one expectation serves 48 and 64 bits: channel 1
// of pixel 2 is word 7 in the first and word 9 in the second.
int Word(const CDibImage& s, int r, int c, int ch) { return Sample<uint16_t>(s, r, c * (s.bitCount / 16) + ch); }
int Byte(const CDibImage& s, int r, int c, int ch) { return Sample<uint8_t>(s, r, c * (s.bitCount / 8) + ch); }

// The lambdas capture nothing, which lets them convert to the plain function pointer. Shifts
// discard what leaves the sample: 0x1234 becomes 0x23 in a right-shifted byte and 0x2340 in a
// left-shifted word. The fourth word of a 64-bit result is expected to be 0xFFFF whatever the
// source holds, while Cvt32To32Alpha inverts the fourth byte. Some ops appear twice to cover both
// source depths.
const ConverterCase kConverters[] = {
    {"Cvt16To8Shr4", Cvt16To8Shr4, 16, 8, false,
     [](const CDibImage& s, int r, int c, int) { return (Word(s, r, c, 0) >> 4) & 255; }, 1},
    {"Cvt16To8Shr4Flip", Cvt16To8Shr4Flip, 16, 8, true,
     [](const CDibImage& s, int r, int c, int) { return (Word(s, r, c, 0) >> 4) & 255; }, 1},
    {"Cvt16To16Shl4", Cvt16To16Shl4, 16, 16, false,
     [](const CDibImage& s, int r, int c, int) { return (Word(s, r, c, 0) << 4) & 0xFFFF; }, 1},
    {"Cvt32To24", Cvt32To24, 32, 24, false, Byte, 3},
    {"Cvt48To24Shr4", Cvt48To24Shr4, 48, 24, false,
     [](const CDibImage& s, int r, int c, int ch) { return (Word(s, r, c, ch) >> 4) & 255; }, 3},
    {"Cvt48To24Shr4 from 64", Cvt48To24Shr4, 64, 24, false,
     [](const CDibImage& s, int r, int c, int ch) { return (Word(s, r, c, ch) >> 4) & 255; }, 3},
    {"Cvt48To24Shr4Flip", Cvt48To24Shr4Flip, 64, 24, true,
     [](const CDibImage& s, int r, int c, int ch) { return (Word(s, r, c, ch) >> 4) & 255; }, 3},
    {"Cvt48To24Shr4Flip from 48", Cvt48To24Shr4Flip, 48, 24, true,
     [](const CDibImage& s, int r, int c, int ch) { return (Word(s, r, c, ch) >> 4) & 255; }, 3},
    {"Cvt48To48Shl4", Cvt48To48Shl4, 48, 48, false,
     [](const CDibImage& s, int r, int c, int ch) { return (Word(s, r, c, ch) << 4) & 0xFFFF; }, 3},
    {"Cvt48To48Shl4Swap", Cvt48To48Shl4Swap, 48, 48, false,
     [](const CDibImage& s, int r, int c, int ch) { return (Word(s, r, c, 2 - ch) << 4) & 0xFFFF; }, 3},
    {"Cvt64To64Shl4", Cvt64To64Shl4, 48, 64, false,
     [](const CDibImage& s, int r, int c, int ch) { return ch == 3 ? 0xFFFF : (Word(s, r, c, ch) << 4) & 0xFFFF; }, 4},
    {"Cvt64To64Shl4Swap", Cvt64To64Shl4Swap, 64, 64, false,
     [](const CDibImage& s, int r, int c, int ch) { return ch == 3 ? 0xFFFF : (Word(s, r, c, 2 - ch) << 4) & 0xFFFF; },
     4},
    {"Cvt24To24Flip", Cvt24To24Flip, 32, 24, true, Byte, 3},
    {"Cvt24To24Swap", Cvt24To24Swap, 24, 24, false,
     [](const CDibImage& s, int r, int c, int ch) { return Byte(s, r, c, 2 - ch); }, 3},
    {"Cvt32To32Alpha", Cvt32To32Alpha, 32, 32, false,
     [](const CDibImage& s, int r, int c, int ch) { return ch == 3 ? 255 - Byte(s, r, c, 3) : Byte(s, r, c, ch); }, 4},
};

// Widths of a few pixels and of more than a vector's worth, with a tail.
TEST(Converters, EveryMemberConvertsEachSampleAndRowOrder) {
  std::mt19937 rng(3);
  for (const auto& k : kConverters) {
    for (int width : {3, 37}) {
      SCOPED_TRACE(testing::Message() << k.name << ", width " << width);
      CDibImage src, dst;
      ASSERT_EQ(src.Create(width, 4, k.srcBits), 1);
      ASSERT_EQ(dst.Create(width, 4, k.dstBits), 1);
      // The limit is the largest value of the source's sample type, so words also carry bits above
      // the low twelve and the masks in the expectations matter.
      reference::FillRandom(src, rng, k.srcBits == 8 || k.srcBits == 24 || k.srcBits == 32 ? 255 : 65535);
      ASSERT_EQ(CDibImage::Run(&dst, k.op, &src, nullptr, 0, 0, nullptr, nullptr), 1);
      const bool words = k.dstBits == 16 || k.dstBits >= 48;
      for (int r = 0; r < 4; ++r) {
        const int from = k.flipped ? 3 - r : r;
        for (int c = 0; c < width; ++c) {
          for (int ch = 0; ch < k.dstChannels; ++ch) {
            // Samples per destination pixel despite the name: 4 for 64 bits, 3 for 24.
            const int bpp = words ? k.dstBits / 16 : k.dstBits / 8;
            const int got = words ? Sample<uint16_t>(dst, r, c * bpp + ch) : Sample<uint8_t>(dst, r, c * bpp + ch);
            ASSERT_EQ(got, k.expect(src, from, c, ch)) << "row " << r << " col " << c << " ch " << ch;
          }
        }
      }
    }
  }
}

TEST(Converters, ShiftsKeepOnlyTheirBits) {
  CDibImage src, dst;
  ASSERT_EQ(src.Create(3, 1, 16), 1);
  ASSERT_EQ(dst.Create(3, 1, 8), 1);
  // 4095 >> 4 is 255 and fits. 4096 >> 4 is 256, whose low byte is 0, so a word above 12 bits
  // wraps and is not held at 255.
  SetSample<uint16_t>(src, 0, 0, 4095);
  SetSample<uint16_t>(src, 0, 1, 4096);
  SetSample<uint16_t>(src, 0, 2, 0x0FF0);
  CDibImage::Run(&dst, Cvt16To8Shr4, &src, nullptr, 0, 0, nullptr, nullptr);
  EXPECT_EQ(dst.bits[0], 255);
  EXPECT_EQ(dst.bits[1], 0);
  EXPECT_EQ(dst.bits[2], 0xFF);

  CDibImage rgbx, out;
  ASSERT_EQ(rgbx.Create(1, 1, 32), 1);
  ASSERT_EQ(out.Create(1, 1, 32), 1);
  // Nothing was written to the source, so its fourth byte is the zero that Create is counted on to
  // leave, and inverting it gives 255.
  CDibImage::Run(&out, Cvt32To32Alpha, &rgbx, nullptr, 0, 0, nullptr, nullptr);
  EXPECT_EQ(out.bits[3], 255);
}

TEST(Converters, CopyRowsFlipCopiesWholeRowsReversed) {
  CDibImage src, dst;
  ASSERT_EQ(src.Create(5, 3, 24), 1);
  ASSERT_EQ(dst.CreateLike(&src), 1);
  for (size_t i = 0; i < src.ImageBytes(); ++i) src.bits[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(CDibImage::Run(&dst, CopyRowsFlip, &src, nullptr, 0, 0, nullptr, nullptr), 1);
  // Five 24-bit pixels take 15 bytes of a 16-byte stride. Comparing the full stride means the
  // padding byte must be copied too.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(dst.Row(r), src.Row(2 - r), src.stride), 0) << r;
}

}  // namespace
