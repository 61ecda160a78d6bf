#include "imaging/flat_field.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/band_pool.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

namespace {

using reference::Sample;
using reference::SetSample;

// A dark and a white reference of equal size and depth, each filled with a constant. Set then
// replaces the pair at one position, given as row and column.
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

// Modes 1, 18 and 3 divide the size by 2, 4 and 8 (3856 / 4 = 964) but leave the offsets alone.
// The margin is 2 as soon as either captured side spans the full 3856 x 2764, and 0 when both are
// smaller.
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

// With dark 0 and white 255 the stretch is v x 256 / 255, which truncates back to v for samples
// below 255; 255 itself gives 256 and is clamped.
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

// 1200 x 4096 / 4095 truncates to 1200 on the 12-bit scale, and shifting left by 4 gives 19200.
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
  // The window lists the column offset before the row offset, the reverse of Set's argument order.
  const FlatFieldWindow window{6, 4, 3, 2, 0};
  FlatFieldCorrect(raw8, refs8.dark, refs8.white, window, nullptr);
  FlatFieldCorrect(raw16, refs16.dark, refs16.white, window, nullptr);
  EXPECT_EQ(raw8.Row(1)[1], 128);  // (150 - 200) x 256 / -100
  EXPECT_EQ(raw8.Row(1)[2], 77);
  EXPECT_EQ(raw8.Row(1)[3], 255);  // (250 - 50) x 256 / 100 = 512
  // A skipped 16-bit pixel misses the scaling by 16 as well, so it stays at 2000 rather than
  // becoming 32000.
  EXPECT_EQ(Sample<uint16_t>(raw16, 1, 1), 2000);
  EXPECT_EQ(Sample<uint16_t>(raw16, 1, 2), 0);  // below dark clamps to 0
}

TEST(FlatField, MarginLeavesTheOutermostRowsAndColumns) {
  References refs(20, 20, 8, 0, 128);
  CDibImage raw;
  ASSERT_TRUE(reference::MakeUniform(raw, 10, 8, 8, 50));
  // Corrected pixels become 50 x 256 / 128 = 100, which tells them apart from the margin's 50.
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
  // This pixel reads reference row 7, column 7, the last one there is, so it is still corrected.
  EXPECT_EQ(raw.Row(1)[2], 100);
  EXPECT_EQ(raw.Row(2)[2], 50);  // reference row 8 does not exist
  EXPECT_EQ(raw.Row(1)[3], 50);  // nor does reference column 8
}

// The formulas one pixel at a time, with integer division.
void ReferenceFlatField(CDibImage& raw, const CDibImage& dark, const CDibImage& white, const FlatFieldWindow& f) {
  for (int r = f.margin; r < f.height - f.margin; ++r)
    for (int c = f.margin; c < f.width - f.margin; ++c) {
      const int y = f.y0 + r, x = f.x0 + c;
      // Just the dark image's size is tested, so the white one must be at least as large.
      if (y >= dark.height || x >= dark.width) continue;
      if (raw.bitCount == 8) {
        const int v = raw.Row(r)[c], d = dark.Row(y)[x], w = white.Row(y)[x];
        // Division truncates toward zero, and the vector code has to match that. An inverted pair
        // is still corrected at 8 bits, as both differences change sign; the 16-bit branch needs
        // white above dark.
        if (w != d) raw.Row(r)[c] = static_cast<uint8_t>(std::clamp((v - d) * 256 / (w - d), 0, 255));
      } else {
        const int64_t v = Sample<uint16_t>(raw, r, c), d = Sample<uint16_t>(dark, y, x),
                      w = Sample<uint16_t>(white, y, x);
        // The clamp comes before the shift, so the largest output is 4095 x 16 = 65520, not 65535.
        if (w > d)
          SetSample<uint16_t>(raw, r, c,
                              static_cast<uint16_t>(std::clamp<int64_t>((v - d) * 4096 / (w - d), 0, 4095) << 4));
      }
    }
}

class FlatFieldPaths : public OnSimdPath<> {};

// Random frames and references over every sample value (16-bit ones beyond
// 12 bits too, as references taken from corrected frames hold), with runs of
// equal and inverted pairs, and the ranges where the quotient's estimate is
// most likely off by one: large divisors, and numerators just at multiples.
TEST_P(FlatFieldPaths, MatchesTheFormulasBitForBit) {
  std::mt19937 rng(77);
  BandPool pool(3);
  for (int bits : {8, 16}) {
    for (int top : {bits == 8 ? 255 : 4095, 65535}) {
      if (bits == 8 && top == 65535) continue;
      SCOPED_TRACE(testing::Message() << bits << " bits up to " << top);
      const int w = 67, h = 41;  // not a multiple of any vector width
      References refs(w + 9, h + 5, bits, 0, 0);
      std::uniform_int_distribution<int> any(0, top), kind(0, 9), small(0, 3);
      for (int r = 0; r < refs.dark.height; ++r)
        for (int c = 0; c < refs.dark.width; ++c) {
          int d = any(rng), wv = any(rng);
          switch (kind(rng)) {
            case 0:
              wv = d;
              break;  // equal pair
            case 1:
              d = small(rng), wv = top - small(rng);
              break;  // widest range
            case 2:
              wv = std::min(d + 1 + small(rng), top);
              break;  // narrowest range
            default:
              break;
          }
          refs.Set(r, c, d, wv);
        }
      CDibImage raw, expected;
      ASSERT_EQ(raw.Create(w, h, bits), 1);
      reference::FillRandom(raw, rng, top);
      for (int r = 0; r < h; r += 3) {  // samples at the references and at exact multiples
        const int c = (r * 7) % w;
        const int d = bits == 8 ? refs.dark.Row(r + 2)[c + 5] : Sample<uint16_t>(refs.dark, r + 2, c + 5);
        if (bits == 8)
          raw.Row(r)[c] = static_cast<uint8_t>(d);
        else
          SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(d));
      }
      ASSERT_EQ(expected.CreateLike(&raw), 1);
      std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
      // The last window's rows are shorter than one vector of any path.
      for (const FlatFieldWindow& window :
           {FlatFieldWindow{w, h, 5, 2, 0}, FlatFieldWindow{w, h, 9, 5, 2}, FlatFieldWindow{13, h, 3, 1, 0}}) {
        ReferenceFlatField(expected, refs.dark, refs.white, window);
        FlatFieldCorrect(raw, refs.dark, refs.white, window, &pool);
        ASSERT_TRUE(reference::SamePixels(raw, expected)) << reference::FirstDifference(raw, expected);
      }
    }
  }
}

// A 256 x 256 frame with references of its size, filled by the test, then
// corrected by both.
struct Square {
  // The 65,536 pixels give one position to each pair of 8-bit references, or to each 16-bit range.
  CDibImage raw, dark, white;
  explicit Square(int bits) {
    raw.Create(256, 256, bits);
    dark.Create(256, 256, bits);
    white.Create(256, 256, bits);
  }
  // Overwrites raw with the corrected frame, so callers must refill it before the next call.
  // Returning an AssertionResult lets them add the sample or pass to the message.
  testing::AssertionResult CorrectsLikeTheFormulas() {
    CDibImage expected;
    expected.CreateLike(&raw);
    std::memcpy(expected.bits, raw.bits, raw.ImageBytes());
    const FlatFieldWindow window{256, 256, 0, 0, 0};
    ReferenceFlatField(expected, dark, white, window);
    FlatFieldCorrect(raw, dark, white, window, nullptr);
    if (reference::SamePixels(raw, expected)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << reference::FirstDifference(raw, expected);
  }
};

// Every pair of 8-bit references against every sample: the whole domain.
TEST_P(FlatFieldPaths, EveryEightBitCaseIsExact) {
  Square square(8);
  for (int v = 0; v < 256; ++v) {
    // The row is the dark value and the column the white one, so the diagonal holds the equal
    // pairs that must stay untouched.
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) {
        square.raw.Row(r)[c] = static_cast<uint8_t>(v);
        square.dark.Row(r)[c] = static_cast<uint8_t>(r);
        square.white.Row(r)[c] = static_cast<uint8_t>(c);
      }
    ASSERT_TRUE(square.CorrectsLikeTheFormulas()) << "sample " << v;
  }
}

// Every 16-bit range w - d, with samples that give quotients just at and
// just below a whole number, where an estimate of the quotient goes wrong.
TEST_P(FlatFieldPaths, EverySixteenBitRangeIsExactAtWholeQuotients) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> whole(1, 4095);
  Square square(16);
  for (int pass = 0; pass < 6; ++pass) {
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) {
        // Range 0 is raised to 1 because such a pair would be skipped. Even passes put white at
        // 65535, odd ones put dark at 0, so both ends of the sample range are used.
        const int range = std::max(r * 256 + c, 1), d = pass % 2 ? 0 : 65535 - range;
        // Rounds k x range / 4096 up. With k = 3 and range 10000 this is 8: 8 x 4096 / 10000 gives
        // 3, while 7 gives 2.
        const int64_t k = whole(rng),
                      exact = (k * range + 4095) / 4096;  // smallest v - d giving quotient k
        // Passes 0 and 1 sit one below white, 2 and 3 on the step to a new quotient, 4 and 5 just
        // under it. As k is 1 to 4095, the difference stays between 0 and range, so the sample
        // fits 16 bits.
        const int64_t diff = pass < 2 ? range - 1 : pass < 4 ? exact : exact - 1;
        SetSample<uint16_t>(square.dark, r, c, static_cast<uint16_t>(d));
        SetSample<uint16_t>(square.white, r, c, static_cast<uint16_t>(d + range));
        SetSample<uint16_t>(square.raw, r, c, static_cast<uint16_t>(d + diff));
      }
    ASSERT_TRUE(square.CorrectsLikeTheFormulas()) << "pass " << pass;
  }
}

// Instantiates the suite; without it googletest has no parameter to run the TEST_P bodies with.
ZINTOR_ON_EVERY_SIMD_PATH(FlatFieldPaths);

}  // namespace
