/*
 * Checks the brightness, contrast, gamma and combined tone curve operations from two sides: lookup
 * tables against formulas written out here, and images sent through CDibImage::Run against fixed
 * values, step by step results or table entries. The image tests repeat on each supported vector
 * path; the formula test runs once, since it only reads tables. Settings reach an operation
 * through a pointer to a block pointer, and a FilterTables in the context can carry cached tables
 * from one run to the next.
 */
#include "imaging/tone_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "imaging/filter_tables.h"
#include "imaging/op_params.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"

namespace {

using reference::Sample;
using reference::SetSample;

// One image per case, every sample set to `in`; runs the op in place.
int RunOn(PixelOp op, int bits, int value, int in, int channel = 0, FilterTables* tables = nullptr) {
  CDibImage image;
  EXPECT_EQ(image.Create(3, 2, bits), 1);
  // Depths 16, 48 and 64 hold 16-bit samples and the others bytes, so a 32-bit pixel has 4 samples
  // and a 48-bit pixel 3.
  const bool words = bits == 16 || bits >= 48;
  const int samples = bits / (words ? 16 : 8);
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 3 * samples; ++i) {
      if (words)
        SetSample<uint16_t>(image, r, i, static_cast<uint16_t>(in));
      else
        SetSample<uint8_t>(image, r, i, static_cast<uint8_t>(in));
    }
  ValueBlock block{value, 12};
  ValueBlock* pointer = &block;
  OpContext context{nullptr, tables};
  EXPECT_EQ(CDibImage::Run(&image, op, &image, nullptr, 0, 0, &pointer, &context), 1);
  // Reads the second pixel of the second row, so work that ends after the first pixel or row is
  // noticed. With 4 samples and channel 3 this is sample 7.
  return words ? Sample<uint16_t>(image, 1, samples + channel) : Sample<uint8_t>(image, 1, samples + channel);
}

// The lookups run on every vector path.
class ToneFilterPaths : public OnSimdPath<> {};

struct ToneCase {
  const char* name;
  PixelOp op;
  int bits, value, in, out;
};

// Brightness +255 multiplies by 1 + 2550 / 255 = 11, so 20 gives 220 and 30 is capped at 255; -128
// multiplies by about 0.498, and 99.6 is cut to 99. Contrast 100 in 8 bits is black below 100,
// white from 156 and 256 / 56 * (v - 100) between, which leaves 128 in place.
TEST_P(ToneFilterPaths, EdgeValues) {
  // Gamma 200 means exponent 11 and gamma 50 a square root. At gamma 0 gray uses exponent 0, where
  // even 0 becomes 255, but colour uses 0.001, where 0 stays 0 and 1 gives 253. The word 9000
  // lands on entry 4095: (4095 / 4096)^6 * 4095 is just above 4089.
  const ToneCase cases[] = {
      {"brightness +255 of 20", Brightness8, 8, 255, 20, 220},
      {"brightness +255 of 30", Brightness8, 8, 255, 30, 255},
      {"brightness -255", Brightness24, 24, -255, 200, 0},
      {"brightness -128 of 200", Brightness8, 8, -128, 200, 99},
      {"brightness 16-bit limit", Brightness16, 16, 255, 1000, 4095},
      {"brightness 48-bit", Brightness48, 48, -128, 4000, 1992},
      {"contrast 100 of 99", Contrast8, 8, 100, 99, 0},
      {"contrast 100 of 156", Contrast24, 24, 100, 156, 255},
      {"contrast 100 of 128", Contrast8, 8, 100, 128, 128},
      {"contrast -127 of 0", Contrast8, 8, -127, 0, 63},
      {"contrast 16-bit above range", Contrast16, 16, 10, 5000, 4095},
      {"contrast 16-bit middle", Contrast16, 16, 100, 2048, 2048},
      {"gamma 200 of 128", Gamma8, 8, 200, 128, 0},
      {"gamma 50 of 64", Gamma24, 24, 50, 64, 127},
      {"gamma 0 whitens gray", Gamma8, 8, 0, 0, 255},
      {"gamma 0 keeps colour black", Gamma24, 24, 0, 0, 0},
      {"gamma 0 colour non-black", Gamma24, 24, 0, 1, 253},
      {"gamma 16-bit above range takes the last entry", Gamma16, 16, 150, 9000, 4089},
      {"gamma 48-bit sqrt", Gamma48, 64, 50, 1024, 2047},
  };
  for (const auto& c : cases) EXPECT_EQ(RunOn(c.op, c.bits, c.value, c.in), c.out) << c.name;
}

TEST_P(ToneFilterPaths, ColourVariantsLeaveTheFourthChannel) {
  EXPECT_EQ(RunOn(Brightness24, 32, 255, 20, 3), 20);
  EXPECT_EQ(RunOn(Gamma48, 64, 200, 2000, 3), 2000);
}

TEST(ToneFilters, TablesMatchTheFormulasForEverySetting) {
  FilterTables tables;
  for (int gamma = 0; gamma <= 200; gamma += 7) {
    // Below 100 the exponent is a plain percentage; above it each 10 steps add 1, so 105 gives
    // 1.5.
    const double e = gamma > 100 ? (gamma - 100) / 10.0 + 1 : gamma / 100.0;
    // Within these settings the limits bite only at gamma 0, the one place where the gray and
    // colour tables differ.
    const double limited = std::min(std::max(e, 0.001), 99.999);
    const uint8_t* gray = tables.Gamma8(gamma, false);
    // Both pointers are read together below, so this call must leave the gray table intact.
    const uint8_t* color = tables.Gamma8(gamma, true);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(gray[i], static_cast<int>(std::pow(i / 255.0, e) * 255)) << gamma << " " << i;
      ASSERT_EQ(color[i], static_cast<int>(std::pow(i / 255.0, limited) * 255)) << gamma << " " << i;
    }
  }
  for (int contrast = -127; contrast <= 127; contrast += 9) {
    const uint16_t* t = tables.Contrast16(contrast, 12);
    // Scales the setting from 256 levels to 4096. At 127 it is 2032, so the divisor 4096 - 2 * cp
    // stays positive.
    const int cp = contrast * 16;
    for (int i = 0; i < 65536; i += 37) {
      // With negative contrast the white threshold lies beyond the range (6127 at -127), so words
      // from 4096 up need their own test to become 4095.
      int expected;
      if (i >= 4096 || i > 4096 - cp - 1)
        expected = 4095;
      else if (i < cp)
        expected = 0;
      else
        expected = static_cast<int>(4096.0 / (4096 - 2 * cp) * (i - cp));
      ASSERT_EQ(t[i], expected) << contrast << " " << i;
    }
  }
  for (int b = -255; b <= 255; b += 17) {
    // The factor is rounded to float and multiplied as float, because the cut to int can differ by
    // one from a double product.
    const float t = b < 0 ? static_cast<float>(1 - std::abs(b) / 255.0) : static_cast<float>(1 + b * 10 / 255.0);
    const uint8_t* table = tables.Brightness8(b);
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(table[v], std::min(255, static_cast<int>(static_cast<float>(v) * t))) << b << " " << v;
  }
}

// One FilterTables serves all the runs, so a table built for an earlier setting must not answer
// for a later one. The last line also tells gray from colour: at gamma 0 the colour exponent would
// turn 64 into 254, not 255.
TEST_P(ToneFilterPaths, CachedTablesFollowSettingChanges) {
  FilterTables tables;
  EXPECT_EQ(RunOn(Brightness8, 8, 255, 20, 0, &tables), 220);
  EXPECT_EQ(RunOn(Brightness8, 8, -255, 20, 0, &tables), 0);
  EXPECT_EQ(RunOn(Brightness16, 16, 255, 20, 0, &tables), 220);
  EXPECT_EQ(RunOn(Brightness16, 16, 255, 20, 0, &tables), 220);
  EXPECT_EQ(RunOn(Gamma24, 24, 50, 64, 0, &tables), 127);
  EXPECT_EQ(RunOn(Gamma8, 8, 50, 64, 0, &tables), 127);
  EXPECT_EQ(RunOn(Gamma8, 8, 0, 64, 0, &tables), 255);
}

// The one-pass curve gives what gamma, contrast and brightness give one
// after the other, in every depth, including 16-bit words above 4095.
TEST_P(ToneFilterPaths, CurveEqualsTheThreeFiltersInTurn) {
  struct Depth {
    int bits;
    PixelOp curve, gamma, contrast, brightness;
  };
  const Depth depths[] = {{8, ToneCurve8, Gamma8, Contrast8, Brightness8},
                          {16, ToneCurve16, Gamma16, Contrast16, Brightness16},
                          {24, ToneCurve24, Gamma24, Contrast24, Brightness24},
                          {32, ToneCurve24, Gamma24, Contrast24, Brightness24},
                          {48, ToneCurve48, Gamma48, Contrast48, Brightness48},
                          {64, ToneCurve48, Gamma48, Contrast48, Brightness48}};
  const int settings[][3] = {{120, 10, 20}, {100, 0, -90}, {0, 0, 0}, {50, -60, 0}, {100, 127, 255}, {200, 0, 0}};
  std::mt19937 rng(5);
  FilterTables tables;
  for (const Depth& d : depths) {
    for (const auto& s : settings) {
      SCOPED_TRACE(testing::Message() << d.bits << " bits, " << s[0] << "/" << s[1] << "/" << s[2]);
      CDibImage curved, stepped;
      ASSERT_EQ(curved.Create(37, 5, d.bits), 1);
      reference::FillRandom(curved, rng, d.bits == 16 || d.bits >= 48 ? 65535 : 255);
      ASSERT_EQ(stepped.CreateLike(&curved), 1);
      std::memcpy(stepped.bits, curved.bits, curved.ImageBytes());
      OpContext context{nullptr, &tables};
      // A failed assertion in here leaves only the lambda; the test goes on to the image
      // comparison.
      const auto step = [&](PixelOp op, int value) {
        ValueBlock block{value, 12};
        ValueBlock* pointer = &block;
        ASSERT_EQ(CDibImage::Run(&stepped, op, &stepped, nullptr, 0, 0, &pointer, &context), 1);
      };
      // Neutral settings are skipped because a neutral filter may still change pixels: by the
      // formula above, contrast 0 turns the word 5000 into 4095.
      if (s[0] != 100) step(d.gamma, s[0]);
      if (s[1] != 0) step(d.contrast, s[1]);
      if (s[2] != 0) step(d.brightness, s[2]);
      ToneCurveBlock block{s[0], s[1], s[2], 12};
      ToneCurveBlock* pointer = &block;
      ASSERT_EQ(CDibImage::Run(&curved, d.curve, &curved, nullptr, 0, 0, &pointer, &context), 1);
      ASSERT_TRUE(reference::SamePixels(curved, stepped)) << reference::FirstDifference(curved, stepped);
    }
  }
}

// Every sample of every depth maps through the curve's table: rows ending
// at every place within the vectors, the ends of the range and the words at
// and above the significant bits, in place and into another image whose
// fourth channel and row padding stay as they were.
TEST_P(ToneFilterPaths, EverySampleTakesItsTableEntry) {
  struct Depth {
    int bits;
    PixelOp curve;
    int channels;  // looked up of each pixel's samples
  };
  const Depth depths[] = {{8, ToneCurve8, 1},  {16, ToneCurve16, 1}, {24, ToneCurve24, 3},
                          {32, ToneCurve24, 3}, {48, ToneCurve48, 3}, {64, ToneCurve48, 3}};
  // gamma, contrast, brightness, significant bits
  const int settings[][4] = {
      {120, 10, 20, 12}, {100, 0, -90, 12}, {50, -60, 0, 16}, {100, 0, -250, 16}, {200, 30, 0, 8}};
  const int widths[] = {1, 5, 21, 31, 32, 33, 63, 64, 65, 97, 130};
  const int extremeWords[] = {0, 1, 255, 256, 4095, 4096, 4097, 32768, 65534, 65535};
  const int extremeBytes[] = {0, 1, 127, 128, 254, 255};
  std::mt19937 rng(11);
  FilterTables tables;
  for (const Depth& d : depths) {
    const bool words = d.bits == 16 || d.bits >= 48;
    const int perPixel = d.bits / (words ? 16 : 8);
    for (const auto& s : settings) {
      // `tables` is not asked again until the next setting, so both pointers serve all the widths
      // below.
      const uint8_t* bytes = tables.ToneCurve8(s[0], s[1], s[2], d.channels > 1);
      const uint16_t* wordTable = tables.ToneCurve16(s[0], s[1], s[2], s[3]);
      for (int width : widths) {
        for (bool inPlace : {true, false}) {
          SCOPED_TRACE(testing::Message() << d.bits << " bits, " << s[0] << "/" << s[1] << "/" << s[2] << "/" << s[3]
                                          << ", width " << width << (inPlace ? ", in place" : ", into another"));
          CDibImage source, target, expected;
          ASSERT_EQ(source.Create(width, 3, d.bits), 1);
          reference::FillRandom(source, rng, words ? 65535 : 255);
          // The extremes in turn, the last sample of each row among them.
          const int samples = width * perPixel;
          // Steps of 7 visit the 10 words or 6 bytes in turn, as 7 shares no factor with either
          // count.
          for (int r = 0; r < source.height; ++r)
            for (int i = r; i < samples; i += 7) {
              // The final step is moved to the row's end: with 21 samples, row 0 sets 0, 7 and
              // then 20 instead of 14.
              const int at = i + 7 >= samples ? samples - 1 : i;
              if (words)
                SetSample<uint16_t>(source, r, at, static_cast<uint16_t>(extremeWords[(at + r) % 10]));
              else
                SetSample<uint8_t>(source, r, at, static_cast<uint8_t>(extremeBytes[(at + r) % 6]));
            }
          CDibImage* destination = &source;
          if (!inPlace) {
            ASSERT_EQ(target.CreateLike(&source), 1);
            reference::FillRandom(target, rng, words ? 65535 : 255);
            destination = &target;
          }
          ASSERT_EQ(expected.CreateLike(&source), 1);
          // Must precede the run: the copy holds the destination's own fourth channel and padding,
          // and in place the source is still unmapped when the expected samples are looked up.
          std::memcpy(expected.bits, destination->bits, expected.ImageBytes());
          for (int r = 0; r < source.height; ++r)
            for (int i = 0; i < samples; ++i) {
              if (i % perPixel >= d.channels) continue;
              if (words)
                SetSample<uint16_t>(expected, r, i, wordTable[Sample<uint16_t>(source, r, i)]);
              else
                SetSample<uint8_t>(expected, r, i, bytes[Sample<uint8_t>(source, r, i)]);
            }
          ToneCurveBlock block{s[0], s[1], s[2], s[3]};
          ToneCurveBlock* pointer = &block;
          // The null context hands over no shared tables, so the operation must manage without
          // them and still agree with `tables`.
          ASSERT_EQ(CDibImage::Run(destination, d.curve, &source, nullptr, 0, 0, &pointer, nullptr), 1);
          ASSERT_TRUE(reference::SamePixels(*destination, expected))
              << reference::FirstDifference(*destination, expected);
        }
      }
    }
  }
}

ZINTOR_ON_EVERY_SIMD_PATH(ToneFilterPaths);

}  // namespace
