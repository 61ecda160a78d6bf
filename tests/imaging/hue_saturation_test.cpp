/*
 * Checks the hue/saturation ops for 24, 32, 48 and 64-bit images, alone and fused with the tone
 * curve. Most tests fill an image, copy it, run a plain per-pixel reference on the copy and the op
 * under test on the image, then demand identical pixels. Both sides work in place, so the copy has
 * to be taken before either runs. The fused pass is compared with the tone-curve op applied to a
 * finished hue/saturation result. Random input comes from generators with fixed seeds, so a
 * failing case comes back on the next run.
 */
#include "imaging/hue_saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "imaging/band_pool.h"
#include "imaging/filter_tables.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"
#include "imaging/tone_filters.h"

namespace {

using reference::Sample;
using reference::SetSample;

// Runs the op in place, with the image as both source and destination, and picks it by depth; a
// depth other than 24, 32 or 48 falls through to HueSat64. The significant-bit count is fixed at
// 12, so callers must give their reference 12 as well. A failed ASSERT here leaves only this
// helper, and the calling test goes on to its own checks.
void RunHueSat(CDibImage& image, int hue, int saturation, OpContext* context = nullptr) {
  HueBlock block{hue, 0, saturation, 12};
  HueBlock* pointer = &block;
  const PixelOp op = image.bitCount == 24   ? HueSat24
                     : image.bitCount == 32 ? HueSat32
                     : image.bitCount == 48 ? HueSat48
                                            : HueSat64;
  ASSERT_EQ(CDibImage::Run(&image, op, &image, nullptr, 0, 0, &pointer, context), 1);
}

// A full turn either way gives the same offset as no turn, and a negative rotation gives a
// positive offset, so -120 yields 1020 and not a value below zero.
TEST(HueSaturation, OffsetOfAHueRotation) {
  EXPECT_EQ(HueOffset(120), 509);
  EXPECT_EQ(HueOffset(0), 0);
  EXPECT_EQ(HueOffset(-120), 1020);
  EXPECT_EQ(HueOffset(360), 0);
  EXPECT_EQ(HueOffset(-360), 0);
}

// Pixels are stored blue, green, red, so setting byte 2 makes the pixel red; the test counts on
// Create leaving the other two bytes at 0. The remaining red of 2 is the exact integer result
// expected, not a tolerance.
TEST(HueSaturation, Hue120TurnsRedToGreen) {
  CDibImage image;
  ASSERT_EQ(image.Create(1, 1, 24), 1);
  image.bits[2] = 255;
  RunHueSat(image, 120, 0);
  EXPECT_EQ(image.bits[0], 0);    // B
  EXPECT_EQ(image.bits[1], 255);  // G
  EXPECT_EQ(image.bits[2], 2);    // R
}

// The check is on the spread between the largest and smallest channel, because integer rounding
// may leave the three one level apart even at saturation -255.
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

// The reference applied to every pixel of `image` in place: 48/64-bit
// channels taken to 8 bits by `hueBits` and shifted back, the fourth
// channel set to 0.
void ReferenceHueSat(CDibImage& image, int hue, int saturation, int hueBits) {
  const bool words = image.bitCount >= 48;
  // Samples per pixel: 3 for 24 and 48 bits, 4 for 32 and 64 bits. Columns are multiplied by it
  // because Sample and SetSample index single samples, not pixels.
  const int step = words ? image.bitCount / 16 : image.bitCount / 8;
  // With 12 significant bits the shift is 4, so 4095 becomes 255. A word above the range, such as
  // 65535, shifts to 4095 and is then capped at 255 below.
  const int down = words ? LimitSignificantBits(hueBits) - 8 : 0;
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      int ch[3];
      for (int i = 0; i < 3; ++i)
        ch[i] = words ? std::min(Sample<uint16_t>(image, r, c * step + i) >> down, 255)
                      : Sample<uint8_t>(image, r, c * step + i);
      // Channels are stored blue first, so they are handed over in reverse to arrive as red,
      // green, blue. The call changes them in place, and the loop below writes them back.
      reference::HueSaturation(hue, saturation, ch[2], ch[1], ch[0]);
      // Shifting back leaves the low bits at 0: with a shift of 4, a full channel of 255 is stored
      // as 4080, not 4095. The op has to drop the same low bits to match.
      for (int i = 0; i < 3; ++i) {
        if (words)
          SetSample<uint16_t>(image, r, c * step + i, static_cast<uint16_t>(ch[i] << down));
        else
          SetSample<uint8_t>(image, r, c * step + i, static_cast<uint8_t>(ch[i]));
      }
      if (step == 4) {
        if (words)
          SetSample<uint16_t>(image, r, c * step + 3, 0);
        else
          SetSample<uint8_t>(image, r, c * step + 3, 0);
      }
    }
  }
}

// The byte count comes from the source, so the destination must have been created with the same
// layout before the memcpy. The result is returned so that the calling test can stop on a failed
// allocation.
bool Copy(const CDibImage& from, CDibImage& to) {
  if (to.CreateLike(&from) != 1) return false;
  std::memcpy(to.bits, from.bits, from.ImageBytes());
  return true;
}

TEST_P(HueSaturationOnEachPath, MatchesTheReferenceInEveryDepth) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> hue(-360, 360), sat(-255, 255);
  FilterTables tables;
  BandPool pool(2);
  OpContext context{&pool, &tables};
  // The first five rounds use these fixed pairs, the rest random ones. Odd rounds pass the context
  // with pool and tables, even rounds none. The same tables serve every depth and round, so
  // anything kept in them from one setting must not leak into the next.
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
      ASSERT_TRUE(Copy(image, expected));
      ReferenceHueSat(expected, h, s, 12);
      RunHueSat(image, h, s, round % 2 ? &context : nullptr);
      ASSERT_TRUE(reference::SamePixels(image, expected)) << reference::FirstDifference(image, expected);
    }
  }
}

// Every 24-bit colour, so every chroma with every position in its sector
// and every lightness, in a row width that leaves partial blocks.
TEST_P(HueSaturationOnEachPath, EveryColourMatchesTheReference) {
  constexpr int kColours = 1 << 24, kWidth = 4099;
  CDibImage image, expected;
  // Rounding up gives 4094 rows: 4093 full rows hold 16777207 colours, and the last row takes the
  // remaining 9.
  ASSERT_EQ(image.Create(kWidth, (kColours + kWidth - 1) / kWidth, 24), 1);
  for (int i = 0; i < image.width * image.height; ++i) {
    // The pixels after the last colour start again from 0, so the final row is filled to its end.
    const int colour = i % kColours;
    uint8_t* p = image.Row(i / kWidth) + 3 * (i % kWidth);
    p[0] = static_cast<uint8_t>(colour), p[1] = static_cast<uint8_t>(colour >> 8), p[2] = static_cast<uint8_t>(colour >> 16);
  }
  FilterTables tables;
  BandPool pool(4);
  OpContext context{&pool, &tables};
  for (const auto& [h, s] : {std::pair{30, 40}, std::pair{-181, -255}, std::pair{359, 255}}) {
    SCOPED_TRACE(testing::Message() << "hue " << h << ", saturation " << s);
    CDibImage work;
    ASSERT_TRUE(Copy(image, expected));
    // Both frames are made afresh from the untouched image for each setting, since both sides
    // overwrite their input.
    ASSERT_TRUE(Copy(image, work));
    ReferenceHueSat(expected, h, s, 12);
    RunHueSat(work, h, s, &context);
    ASSERT_TRUE(reference::SamePixels(work, expected)) << reference::FirstDifference(work, expected);
  }
}

// Rows of random, gray and saturated pixels, and words about the top of
// the significant range (and far above it), any fourth channel.
void FillSpecialRows(CDibImage& image, std::mt19937& rng, int hueBits) {
  const bool words = image.bitCount >= 48;
  const int step = words ? image.bitCount / 16 : image.bitCount / 8;
  const int top = words ? (1 << LimitSignificantBits(hueBits)) - 1 : 255;
  // For 12 bits top is 4095, and top - (top >> 8) is 4080, the smallest word that still shifts
  // down to 255. top + 1 is the first word beyond the range. For bytes that entry is 256, which
  // the min in set brings back to 255; a bare cast would wrap it to 0.
  const int edges[] = {0, 1, top, top - 1, top + 1, top - (top >> 8), words ? 65535 : 254, top >> 1};
  // The edge distribution must span exactly the eight entries of edges; change both together.
  std::uniform_int_distribution<int> any(0, words ? 65535 : 255), edge(0, 7), pick(0, 2);
  const auto set = [&](int r, int i, int v) {
    if (words)
      SetSample<uint16_t>(image, r, i, static_cast<uint16_t>(std::min(v, 65535)));
    else
      SetSample<uint8_t>(image, r, i, static_cast<uint8_t>(std::min(v, 255)));
  };
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      // The second index is one or two places after the first, modulo 3, so the two never
      // coincide: first 2 with a pick of 1 gives (2 + 1 + 1) % 3 = 1. One channel at top and
      // another at 0 force the widest spread, while the third stays random.
      const int gray = any(rng), first = pick(rng), second = (first + 1 + pick(rng) % 2) % 3;
      for (int i = 0; i < step; ++i) {
        int v = any(rng);
        switch (r % 4) {
          case 1: v = i < 3 ? gray : v; break;                                   // gray
          case 2: v = i == first ? top : i == second ? 0 : v; break;             // saturated
          case 3: v = i < 3 ? edges[edge(rng)] : v; break;                       // range edges
          default: break;
        }
        set(r, c * step + i, v);
      }
    }
  }
}

// The ends of the hue and saturation ranges and a sweep of their middles,
// each depth, widths that end in partial blocks, in one call and in bands.
TEST_P(HueSaturationOnEachPath, SweepOfSettingsMatchesTheReference) {
  std::vector<int> hues = {-360, -359, -181, -180, -1, 0, 1, 179, 180, 359, 360};
  std::vector<int> saturations = {-255, -254, -128, -1, 0, 1, 127, 254, 255};
  for (int h = -353; h < 360; h += 11) hues.push_back(h);
  for (int s = -250; s < 255; s += 7) saturations.push_back(s);
  std::mt19937 rng(21);
  FilterTables tables;
  BandPool pool(3);
  OpContext context{&pool, &tables};
  // There are 76 hues and 82 saturations, so 82 cases run per depth and the first six hues come
  // round twice.
  const size_t cases = std::max(hues.size(), saturations.size());
  for (int bits : {24, 32, 48, 64}) {
    for (size_t i = 0; i < cases; ++i) {
      // Stepping by 5 shares no factor with the 82 saturations, so each is used exactly once while
      // neighbouring hues get distant saturations. If the lists change length, keep the step free
      // of common factors with the saturation count, or some values drop out.
      const int h = hues[i % hues.size()], s = saturations[(i * 5) % saturations.size()];
      // Partial blocks alone, and whole 64-pixel steps (up to five, alone
      // and in groups) with and without a tail.
      const int widths[] = {33, 49, 131, 192, 323};
      const int width = widths[i % 5];
      SCOPED_TRACE(testing::Message() << bits << " bits, hue " << h << ", saturation " << s << ", width " << width);
      CDibImage image, expected;
      ASSERT_EQ(image.Create(width, 8, bits), 1);
      FillSpecialRows(image, rng, 12);
      ASSERT_TRUE(Copy(image, expected));
      ReferenceHueSat(expected, h, s, 12);
      RunHueSat(image, h, s, i % 3 ? &context : nullptr);
      ASSERT_TRUE(reference::SamePixels(image, expected)) << reference::FirstDifference(image, expected);
    }
  }
}

// `expected` holds the hue/saturation result: the tone-curve op on it must
// be what the fused pass gives on `image`, run as two bands split at `split`.
void ExpectFusedAsCurveAfter(CDibImage& image, CDibImage& expected, const HueBlock& hue, ToneCurveBlock curve,
                             FilterTables& tables, int split) {
  // The op takes a pointer to a mutable block, which is why the curve is passed to this helper by
  // value.
  ToneCurveBlock* curvePointer = &curve;
  const bool words = image.bitCount >= 48;
  // The three-channel curve ops serve the four-channel depths too: ToneCurve48 also runs on 64-bit
  // images and ToneCurve24 on 32-bit ones.
  ASSERT_EQ(
      CDibImage::Run(&expected, words ? ToneCurve48 : ToneCurve24, &expected, nullptr, 0, 0, &curvePointer, nullptr),
      1);
  // The end row is exclusive, so the two calls cover each row once. A row done twice would have
  // its hue turned twice, as the pass works in place. The split must lie between 0 and the image
  // height.
  ASSERT_TRUE(HueSatThenCurve(image, hue, curve, tables, 0, split));
  ASSERT_TRUE(HueSatThenCurve(image, hue, curve, tables, split, image.height));
  ASSERT_TRUE(reference::SamePixels(image, expected)) << reference::FirstDifference(image, expected);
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
  // Several cases give the two stages different bit counts, such as 16 and 12 or 8 and 16, so a
  // pass that used one count for both would show up.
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
          const PixelOp hueOp = bits == 24 ? HueSat24 : bits == 32 ? HueSat32 : bits == 48 ? HueSat48 : HueSat64;
          // Only the copy gets the separate hue/saturation op; the image must still hold its
          // unprocessed pixels when the helper runs the fused pass on it.
          ASSERT_EQ(CDibImage::Run(&expected, hueOp, &expected, nullptr, 0, 0, &huePointer, nullptr), 1);
          ExpectFusedAsCurveAfter(image, expected, hue, ToneCurveBlock{c.gamma, c.contrast, c.brightness, c.curveBits},
                                  tables, 2);
        }
      }
    }
  }
}

// The fused pass against the reference followed by the tone-curve op, with
// the curve neutral and not, each width about the block sizes, special rows
// and significant-bit counts at and beyond their limits.
TEST_P(HueSaturationOnEachPath, ThenCurveMatchesTheReferenceAndTheCurveOp) {
  std::mt19937 rng(31);
  FilterTables tables;
  struct Case {
    int hue, saturation, gamma, contrast, brightness, hueBits, curveBits;
  };
  // The first case has gamma 100 and no contrast or brightness, the neutral curve; the second
  // keeps the same hue and saturation with a curve that does change values.
  const Case cases[] = {{30, 40, 100, 0, 0, 12, 12},     {30, 40, 120, 10, 0, 12, 12},  {-360, -255, 50, 0, 255, 12, 12},
                        {360, 255, 200, 127, -255, 12, 12}, {-1, 1, 0, -127, 20, 16, 16}, {179, -1, 130, 20, -30, 8, 12},
                        {1, 254, 80, 5, 5, 20, 4}};
  for (int bits : {24, 32, 48, 64}) {
    for (int width : {1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 323}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << ", hue " << c.hue << ", saturation "
                                        << c.saturation << ", gamma " << c.gamma << ", bits " << c.hueBits << "/"
                                        << c.curveBits);
        CDibImage image, expected;
        ASSERT_EQ(image.Create(width, 8, bits), 1);
        // The rows are built for this case's own bit count, so the edge values sit at the top of
        // the range the hue stage will use.
        FillSpecialRows(image, rng, c.hueBits);
        ASSERT_TRUE(Copy(image, expected));
        // The expected hue stage comes from the reference and not from the op, so a mistake shared
        // by the op and the fused pass cannot cancel out.
        ReferenceHueSat(expected, c.hue, c.saturation, c.hueBits);
        ExpectFusedAsCurveAfter(image, expected, HueBlock{c.hue, 0, c.saturation, c.hueBits},
                                ToneCurveBlock{c.gamma, c.contrast, c.brightness, c.curveBits}, tables, 3);
      }
    }
  }
}

// The refused calls cover a 16-bit image, an end row past the height and a negative first row. The
// last call uses the same blocks on valid rows and succeeds, which shows that the settings were
// not the cause of the refusals.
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
