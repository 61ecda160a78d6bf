#include "imaging/flat_field.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/band_pool.h"
#include "imaging/reference_kernels.h"

namespace {

using reference::Sample;
using reference::SetSample;

struct References {
  CDibImage dark, white;
  References(int w, int h, int bits, int darkValue, int whiteValue) {
    dark.Create(w, h, bits);
    white.Create(w, h, bits);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) Set(r, c, darkValue, whiteValue);
  }
  void Set(int r, int c, int d, int wv) {
    if (dark.bitCount == 8) {
      dark.Row(r)[c] = static_cast<uint8_t>(d), white.Row(r)[c] = static_cast<uint8_t>(wv);
    } else {
      SetSample<uint16_t>(dark, r, c, static_cast<uint16_t>(d)),
          SetSample<uint16_t>(white, r, c, static_cast<uint16_t>(wv));
    }
  }
};

TEST(FlatField, WindowFollowsTheCapture) {
  const struct {
    int w, h, x, y, mode;
    FlatFieldWindow expected;
  } cases[] = {
      {3856, 2764, 0, 0, 0, {3856, 2764, 0, 0, 2}},   {3856, 2764, 0, 0, 18, {964, 691, 0, 0, 2}},
      {1000, 2764, 8, 0, 1, {500, 1382, 8, 0, 2}},    {3856, 800, 0, 40, 3, {482, 100, 0, 40, 2}},
      {1000, 800, 16, 24, 0, {1000, 800, 16, 24, 0}},
  };
  for (const auto& c : cases) {
    const FlatFieldWindow w = FlatFieldWindowFor(c.w, c.h, c.x, c.y, c.mode, 3856, 2764);
    EXPECT_EQ(w.width, c.expected.width);
    EXPECT_EQ(w.height, c.expected.height);
    EXPECT_EQ(w.x0, c.expected.x0);
    EXPECT_EQ(w.y0, c.expected.y0);
    EXPECT_EQ(w.margin, c.expected.margin) << c.w << "x" << c.h;
  }
}

TEST(FlatField, InitialEightBitReferencesLeaveTheFrame) {
  std::mt19937 rng(4);
  References refs(40, 30, 8, 0, 255);
  CDibImage raw, before;
  ASSERT_EQ(raw.Create(32, 20, 8), 1);
  reference::FillRandom(raw, rng, 255);
  ASSERT_EQ(before.CreateLike(&raw), 1);
  std::memcpy(before.bits, raw.bits, raw.ImageBytes());
  FlatFieldCorrect(raw, refs.dark, refs.white, FlatFieldWindow{32, 20, 4, 6, 0}, nullptr);
  EXPECT_TRUE(reference::SamePixels(raw, before));
}

TEST(FlatField, SixteenBitOutputIsScaledBy16) {
  References refs(20, 20, 16, 0, 4095);
  CDibImage raw;
  ASSERT_TRUE(reference::MakeUniform(raw, 10, 10, 16, 1200));
  BandPool pool(2);
  FlatFieldCorrect(raw, refs.dark, refs.white, FlatFieldWindow{10, 10, 0, 0, 0}, &pool);
  EXPECT_EQ(Sample<uint16_t>(raw, 5, 5), 19200);
  EXPECT_EQ(Sample<uint16_t>(raw, 0, 9), 19200);
}

TEST(FlatField, ReferencePairsDecidePerPixel) {
  // Reference positions are the frame's plus the capture offset (3, 2).
  References refs8(16, 16, 8, 0, 255), refs16(16, 16, 16, 0, 4095);
  refs8.Set(2 + 1, 3 + 1, 200, 100);    // white below dark inverts
  refs8.Set(2 + 1, 3 + 2, 90, 90);      // equal: untouched
  refs8.Set(2 + 1, 3 + 3, 50, 150);     // plain stretch, clamped
  refs16.Set(2 + 1, 3 + 1, 3000, 100);  // not above dark: untouched
  refs16.Set(2 + 1, 3 + 2, 1000, 3000);
  CDibImage raw8, raw16;
  ASSERT_EQ(raw8.Create(6, 4, 8), 1);
  ASSERT_EQ(raw16.Create(6, 4, 16), 1);
  raw8.Row(1)[1] = 150, raw8.Row(1)[2] = 77, raw8.Row(1)[3] = 250;
  SetSample<uint16_t>(raw16, 1, 1, 2000);
  SetSample<uint16_t>(raw16, 1, 2, 500);
  const FlatFieldWindow window{6, 4, 3, 2, 0};
  FlatFieldCorrect(raw8, refs8.dark, refs8.white, window, nullptr);
  FlatFieldCorrect(raw16, refs16.dark, refs16.white, window, nullptr);
  EXPECT_EQ(raw8.Row(1)[1], 128);  // (150 - 200) x 256 / -100
  EXPECT_EQ(raw8.Row(1)[2], 77);
  EXPECT_EQ(raw8.Row(1)[3], 255);  // (250 - 50) x 256 / 100 = 512
  EXPECT_EQ(Sample<uint16_t>(raw16, 1, 1), 2000);
  EXPECT_EQ(Sample<uint16_t>(raw16, 1, 2), 0);  // below dark clamps to 0
}

TEST(FlatField, MarginLeavesTheOutermostRowsAndColumns) {
  References refs(20, 20, 8, 0, 128);
  CDibImage raw;
  ASSERT_TRUE(reference::MakeUniform(raw, 10, 8, 8, 50));
  FlatFieldCorrect(raw, refs.dark, refs.white, FlatFieldWindow{10, 8, 0, 0, 2}, nullptr);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 10; ++c) {
      const bool inside = r >= 2 && r < 6 && c >= 2 && c < 8;
      EXPECT_EQ(raw.Row(r)[c], inside ? 100 : 50) << r << "," << c;
    }
}

TEST(FlatField, ReferencesTooSmallForTheOffsetAreNotRead) {
  References refs(8, 8, 8, 0, 128);
  CDibImage raw;
  ASSERT_TRUE(reference::MakeUniform(raw, 8, 8, 8, 50));
  FlatFieldCorrect(raw, refs.dark, refs.white, FlatFieldWindow{8, 8, 5, 6, 0}, nullptr);
  EXPECT_EQ(raw.Row(1)[2], 100);
  EXPECT_EQ(raw.Row(2)[2], 50);  // reference row 8 does not exist
  EXPECT_EQ(raw.Row(1)[3], 50);  // nor does reference column 8
}

}  // namespace
