/*
 * Checks that images become bottom-up 24-bit or 8-bit frames, with rows flipped and samples cut to
 * 8 bits. The parameterised test compares each pixel with a per-pixel reference, and the fixed
 * cases pin exact bytes and refusals. Conversions write into an image the test has created
 * beforehand, so its size and depth decide between 1 and 0.
 */
#include "output/frame_convert.h"

#include "output/image_decoders.h"
#include "output/output_test_support.h"
#include "output/pixel_rows.h"

namespace {


// B, G, R of the 24-bit bottom-up frame at memory row r.
void ReferenceBgr(const CDibImage& s, int32_t r, int32_t c, uint8_t out[3]) {
  // Memory row r of the frame shows source row height - 1 - r, so with 5 rows frame row 0 is
  // compared with source row 4.
  output_test::ExpectedBgr8(s, s.height - 1 - r, c, out);
}

class FrameConvert : public testing::TestWithParam<int> {};

TEST_P(FrameConvert, To24BitBottomUpMatchesThePlainReference) {
  CDibImage source, frame;
  ASSERT_EQ(source.Create(7, 5, GetParam()), 1);
  output_test::FillPattern(source, 3);
  ASSERT_EQ(frame.Create(7, 5, 24), 1);
  ASSERT_EQ(ConvertFrameTo24(source, &frame), 1);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 7; ++c) {
      uint8_t expected[3];
      ReferenceBgr(source, r, c, expected);
      ASSERT_EQ(0, std::memcmp(frame.Row(r) + 3 * c, expected, 3)) << r << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, FrameConvert, testing::ValuesIn(output_test::kAllDepths));

TEST(FrameConvertCases, TwelveBitSamplesKeepBitsFourToEleven) {
  CDibImage source, frame, gray;
  ASSERT_EQ(source.Create(482, 2, 16), 1);
  ASSERT_EQ(frame.Create(482, 2, 24), 1);
  // 482 pixels take 1446 bytes, rounded up to a multiple of 4.
  EXPECT_EQ(frame.stride, 1448);
  output::PutWord(source.Row(0), 0x0FFF);
  output::PutWord(source.Row(1), 0x1010);  // bits above 11 are dropped
  ASSERT_EQ(ConvertFrameTo24(source, &frame), 1);
  EXPECT_EQ(frame.Row(1)[0], 0xFF);
  EXPECT_EQ(frame.Row(1)[1], 0xFF);
  EXPECT_EQ(frame.Row(1)[2], 0xFF);
  // 0x1010 >> 4 is 0x101 and its low byte is 0x01; source row 1 lands in frame row 0.
  EXPECT_EQ(frame.Row(0)[0], 0x01);
  ASSERT_EQ(gray.Create(482, 2, 8), 1);
  ASSERT_EQ(ConvertToBottomUp8(source, &gray), 1);
  EXPECT_EQ(gray.Row(1)[0], 0xFF);
  EXPECT_EQ(gray.Row(0)[0], 0x01);
}

TEST(FrameConvertCases, EightBitFramesGoThroughTheColourTable) {
  CDibImage source, frame;
  ASSERT_EQ(source.Create(2, 1, 8), 1);
  source.bits[0] = 7;
  const platform::RgbQuad red{0, 0, 200, 0};
  // Replaces entry 7 alone, the index stored in the first pixel; its red 200 must then arrive in
  // the third byte of B, G, R.
  source.SetPalette(kPaletteApply, &red, 7, 1);
  ASSERT_EQ(frame.Create(2, 1, 24), 1);
  ASSERT_EQ(ConvertFrameTo24(source, &frame), 1);
  EXPECT_EQ(frame.bits[0], 0);
  EXPECT_EQ(frame.bits[2], 200);
}

TEST(FrameConvertCases, MismatchedTargetsAreRefused) {
  CDibImage source, wrongSize, wrongDepth, empty;
  ASSERT_EQ(source.Create(4, 4, 24), 1);
  ASSERT_EQ(wrongSize.Create(4, 5, 24), 1);
  ASSERT_EQ(wrongDepth.Create(4, 4, 32), 1);
  EXPECT_EQ(ConvertFrameTo24(source, &wrongSize), 0);
  EXPECT_EQ(ConvertFrameTo24(source, &wrongDepth), 0);
  EXPECT_EQ(ConvertFrameTo24(source, nullptr), 0);
  EXPECT_EQ(ConvertFrameTo24(empty, &wrongSize), 0);
  CDibImage gray;
  ASSERT_EQ(gray.Create(4, 4, 8), 1);
  EXPECT_EQ(ConvertToBottomUp8(source, &gray), 0);  // 24-bit sources do not go to 8 bits
}

}  // namespace
