#include "imaging/hue_saturation.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/band_pool.h"
#include "imaging/filter_tables.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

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

}  // namespace
