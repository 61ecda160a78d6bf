/*
 * Checks the ops that scale a gray image by eight coefficients, one for each pair of row class
 * (four) and column class (two). GrayCoeff8 and GrayCoeff16 multiply a pixel by its coefficient
 * over 128, while GrayCoeffAuto only measures the classes and writes coefficients into the block.
 * The tests build a block with Block and hand it to RunOp, then read the image or the block, which
 * RunOp passes by pointer so that results come back.
 */
#include "imaging/gray_filters.h"

#include <gtest/gtest.h>

#include "imaging/band_pool.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"

namespace {

using reference::Sample;
using reference::SetSample;

// Coefficients by class: gain G1, R, B, G2, offset G1, R, B, G2.
GrayBlock Block(int phase, std::initializer_list<int> k, int bits = 12) {
  GrayBlock block{phase, {}, bits};
  int i = 0;
  for (int v : k) block.coefficients[i++] = v;
  return block;
}

int32_t RunOp(PixelOp op, CDibImage& image, GrayBlock& block, BandPool* pool = nullptr) {
  GrayBlock* pointer = &block;
  OpContext context{pool, nullptr};
  return CDibImage::Run(&image, op, &image, nullptr, 0, 0, &pointer, &context);
}

TEST(GrayCoefficients, ClassesCycleByRowAndColumnFromThePhase) {
  // Distinct coefficients show which class each pixel belongs to.
  for (int phase = 0; phase < 4; ++phase) {
    CDibImage image;
    ASSERT_EQ(image.Create(4, 8, 8), 1);
    std::memset(image.bits, 128, image.ImageBytes());
    GrayBlock block = Block(phase, {10, 20, 30, 40, 50, 60, 70, 80});
    ASSERT_EQ(RunOp(GrayCoeff8, image, block), 1);
    const int rowStart = (phase == 1 || phase == 3) ? 1 : 0, colStart = (phase >= 2) ? 1 : 0;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 4; ++c) {
        // Pixels of 128 turn into their coefficient. Phase 3 at row 0, column 0 gives k = 2 x 1 +
        // 1 = 3, so 40.
        const int k = 2 * ((r + rowStart) % 4) + (c + colStart) % 2;
        EXPECT_EQ(image.Row(r)[c], 10 * (k + 1)) << phase << ": " << r << "," << c;
      }
  }
}

TEST(GrayCoefficients, TruncateAndLimit) {
  CDibImage image;
  ASSERT_EQ(image.Create(2, 4, 16), 1);
  for (int r = 0; r < 4; ++r) SetSample<uint16_t>(image, r, 0, 3000), SetSample<uint16_t>(image, r, 1, 3000);
  // Gains 128 and 130, offsets 0 and -5: classes 2, 3 become 0.
  GrayBlock block = Block(0, {128, 130, 128, 128, 0, 0, -5, 0});
  ASSERT_EQ(RunOp(GrayCoeff16, image, block), 1);
  EXPECT_EQ(Sample<uint16_t>(image, 0, 0), 3000);
  EXPECT_EQ(Sample<uint16_t>(image, 0, 1), 3046);  // 3000 x 130 / 128
  EXPECT_EQ(Sample<uint16_t>(image, 2, 0), 0);
  EXPECT_EQ(Sample<uint16_t>(image, 3, 0), 0);
  GrayBlock twice = Block(0, {256, 256, 256, 256, 256, 256, 256, 256});
  ASSERT_EQ(RunOp(GrayCoeff16, image, twice), 1);
  // 3046 x 256 / 128 = 6092 is cut to the 12-bit maximum.
  EXPECT_EQ(Sample<uint16_t>(image, 0, 1), 4095);
}

TEST(GrayCoefficientsAuto, BringsEveryClassToTheBrightest) {
  CDibImage image;
  ASSERT_EQ(image.Create(8, 8, 8), 1);
  BandPool pool(2);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) image.Row(r)[c] = (r % 4 == 0 && c % 2 == 0) ? 200 : 100;
  // Zero and saturated samples count for nothing.
  image.Row(4)[0] = 255;
  image.Row(1)[3] = 0;
  GrayBlock block = Block(0, {1, 1, 1, 1, 1, 1, 1, 1});
  ASSERT_EQ(RunOp(GrayCoeffAuto, image, block, &pool), 1);
  EXPECT_EQ(block.coefficients[0], 128);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(block.coefficients[i], 256) << i;
  EXPECT_EQ(image.Row(0)[0], 200);  // measuring changes no pixel
}

TEST(GrayCoefficientsAuto, AClassWithoutUsableSamplesChangesNothing) {
  CDibImage image;
  ASSERT_EQ(image.Create(8, 8, 16), 1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) SetSample<uint16_t>(image, r, c, (r % 4 == 1 && c % 2 == 1) ? 4095 : 1000);
  GrayBlock block = Block(0, {7, 7, 7, 7, 7, 7, 7, 7});
  // Class 3 holds only saturated samples, so the op returns 0 and leaves the block as it was.
  EXPECT_EQ(RunOp(GrayCoeffAuto, image, block), 0);
  EXPECT_EQ(block.coefficients[3], 7);
}

}  // namespace
