#include "imaging/hue_saturation.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/band_pool.h"
#include "imaging/filter_tables.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"
#include "imaging/tone_filters.h"

namespace {

using reference::Sample;
using reference::SetSample;

void RunHueSat(CDibImage& image, int hue, int saturation, OpContext* context = nullptr) {
  HueBlock block{hue, 0, saturation, 12};
  HueBlock* pointer = &block;
  const PixelOp op = image.bitCount == 24   ? HueSat24
                     : image.bitCount == 32 ? HueSat32
                     : image.bitCount == 48 ? HueSat48
                                            : HueSat64;
  ASSERT_EQ(CDibImage::Run(&image, op, &image, nullptr, 0, 0, &pointer, context), 1);
}

TEST(HueSaturation, OffsetOfAHueRotation) {
  EXPECT_EQ(HueOffset(120), 509);
  EXPECT_EQ(HueOffset(0), 0);
  EXPECT_EQ(HueOffset(-120), 1020);
  EXPECT_EQ(HueOffset(360), 0);
  EXPECT_EQ(HueOffset(-360), 0);
}

TEST(HueSaturation, Hue120TurnsRedToGreen) {
  CDibImage image;
  ASSERT_EQ(image.Create(1, 1, 24), 1);
  image.bits[2] = 255;
  RunHueSat(image, 120, 0);
  EXPECT_EQ(image.bits[0], 0);    // B
  EXPECT_EQ(image.bits[1], 255);  // G
  EXPECT_EQ(image.bits[2], 2);    // R
}

TEST(HueSaturation, FullDesaturationLeavesChromaZeroOrOne) {
  std::mt19937 rng(5);
  CDibImage image;
  ASSERT_EQ(image.Create(64, 16, 24), 1);
  reference::FillRandom(image, rng, 255);
  RunHueSat(image, 0, -255);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 64; ++c) {
      const uint8_t* p = image.Row(r) + 3 * c;
      EXPECT_LE(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 1) << r << "," << c;
    }
  }
}

class HueSaturationOnEachPath : public OnSimdPath<> {};
ZINTOR_ON_EVERY_SIMD_PATH(HueSaturationOnEachPath);

TEST_P(HueSaturationOnEachPath, MatchesTheReferenceInEveryDepth) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> hue(-360, 360), sat(-255, 255);
  FilterTables tables;
  BandPool pool(2);
  OpContext context{&pool, &tables};
  const int settings[][2] = {{120, 0}, {0, 255}, {-360, -255}, {359, 17}, {1, 1}};
  for (int bits : {24, 32, 48, 64}) {
    for (int round = 0; round < 12; ++round) {
      const int h = round < 5 ? settings[round][0] : hue(rng), s = round < 5 ? settings[round][1] : sat(rng);
      SCOPED_TRACE(testing::Message() << bits << " bits, hue " << h << ", saturation " << s);
      CDibImage image, expected;
      ASSERT_EQ(image.Create(37, 45, bits), 1);
      // The last rounds have few levels, so grays and equal channels abound.
      const int top = round < 8 ? 255 : 3;
      reference::FillRandom(image, rng, bits <= 32 ? top : (top + 1) * 256 - 1);
      ASSERT_EQ(expected.CreateLike(&image), 1);
      std::memcpy(expected.bits, image.bits, image.ImageBytes());
      const bool words = bits >= 48;
      const int step = words ? bits / 16 : bits / 8;
      for (int r = 0; r < image.height; ++r) {
        for (int c = 0; c < image.width; ++c) {
          int ch[3];
          for (int i = 0; i < 3; ++i)
            ch[i] = words ? std::min(Sample<uint16_t>(expected, r, c * step + i) >> 4, 255)
                          : Sample<uint8_t>(expected, r, c * step + i);
          reference::HueSaturation(h, s, ch[2], ch[1], ch[0]);
          for (int i = 0; i < 3; ++i) {
            if (words)
              SetSample<uint16_t>(expected, r, c * step + i, static_cast<uint16_t>(ch[i] << 4));
            else
              SetSample<uint8_t>(expected, r, c * step + i, static_cast<uint8_t>(ch[i]));
          }
          if (step == 4) {
            if (words)
              SetSample<uint16_t>(expected, r, c * step + 3, 0);
            else
              SetSample<uint8_t>(expected, r, c * step + 3, 0);
          }
        }
      }
      RunHueSat(image, h, s, round % 2 ? &context : nullptr);
      ASSERT_TRUE(reference::SamePixels(image, expected)) << reference::FirstDifference(image, expected);
    }
  }
}

// Hue/saturation and the tone curve in one pass give what the two ops give
// one after the other: every depth, widths that leave a partial block,
// words above the significant range, black and saturated images, and
// significant-bit counts at and beyond their limits.
TEST_P(HueSaturationOnEachPath, ThenCurveEqualsTheTwoOps) {
  std::mt19937 rng(12);
  FilterTables tables;
  struct Case {
    int hue, saturation, gamma, contrast, brightness, hueBits, curveBits;
  };
  const Case cases[] = {{30, 40, 120, 10, 0, 12, 12},    {-200, -255, 0, 0, 255, 12, 12},
                        {359, 255, 200, 127, -255, 12, 12}, {90, 0, 100, -127, 20, 16, 12},
                        {0, 17, 50, 0, 0, 8, 16},          {45, -30, 130, 20, -30, 20, 4}};
  for (int bits : {24, 32, 48, 64}) {
    const bool words = bits >= 48;
    const int step = words ? bits / 16 : bits / 8;
    for (int width : {1, 15, 16, 17, 47}) {
      for (int fill : {-1, 0, 1}) {  // random, zero, every sample at its top
        for (const Case& c : cases) {
          SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << ", fill " << fill << ", hue "
                                          << c.hue << ", bits " << c.hueBits << "/" << c.curveBits);
          CDibImage image, expected;
          ASSERT_EQ(image.Create(width, 5, bits), 1);
          const int top = words ? 65535 : 255;
          if (fill < 0)
            reference::FillRandom(image, rng, top);
          else
            for (int r = 0; r < 5; ++r)
              for (int i = 0; i < width * step; ++i) {
                if (words)
                  SetSample<uint16_t>(image, r, i, static_cast<uint16_t>(fill * top));
                else
                  SetSample<uint8_t>(image, r, i, static_cast<uint8_t>(fill * top));
              }
          ASSERT_EQ(expected.CreateLike(&image), 1);
          std::memcpy(expected.bits, image.bits, image.ImageBytes());
          HueBlock hue{c.hue, 0, c.saturation, c.hueBits};
          HueBlock* huePointer = &hue;
          ToneCurveBlock curve{c.gamma, c.contrast, c.brightness, c.curveBits};
          ToneCurveBlock* curvePointer = &curve;
          const PixelOp hueOp = bits == 24 ? HueSat24 : bits == 32 ? HueSat32 : bits == 48 ? HueSat48 : HueSat64;
          ASSERT_EQ(CDibImage::Run(&expected, hueOp, &expected, nullptr, 0, 0, &huePointer, nullptr), 1);
          ASSERT_EQ(CDibImage::Run(&expected, words ? ToneCurve48 : ToneCurve24, &expected, nullptr, 0, 0,
                                   &curvePointer, nullptr),
                    1);
          ASSERT_TRUE(HueSatThenCurve(image, hue, curve, tables, 0, 2));
          ASSERT_TRUE(HueSatThenCurve(image, hue, curve, tables, 2, 5));
          ASSERT_TRUE(reference::SamePixels(image, expected)) << reference::FirstDifference(image, expected);
        }
      }
    }
  }
}

TEST(HueSaturation, ThenCurveRefusesOtherDepthsAndRows) {
  CDibImage gray, color;
  ASSERT_EQ(gray.Create(4, 4, 16), 1);
  ASSERT_EQ(color.Create(4, 4, 48), 1);
  FilterTables tables;
  const HueBlock hue{30, 0, 40, 12};
  const ToneCurveBlock curve{120, 0, 0, 12};
  EXPECT_FALSE(HueSatThenCurve(gray, hue, curve, tables, 0, 4));
  EXPECT_FALSE(HueSatThenCurve(color, hue, curve, tables, 0, 5));
  EXPECT_FALSE(HueSatThenCurve(color, hue, curve, tables, -1, 4));
  EXPECT_TRUE(HueSatThenCurve(color, hue, curve, tables, 0, 4));
}

}  // namespace
