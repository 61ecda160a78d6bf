/*
 * Runs whole frames through the pipeline and compares what it leaves with reference kernels
 * applied step by step, then tests the band pool by itself. A frame test makes its images, fills
 * the raw one, sets options in the shared live settings and calls Process, which changes the raw
 * image, the output and some of the settings in place. Expected results are therefore computed
 * from copies taken before that call. Replaced global allocation operators let one test check that
 * a warmed-up pipeline takes nothing from the heap.
 */
#include "imaging/frame_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <future>
#include <new>
#include <random>
#include <thread>
#include <tuple>

#include "imaging/band_pool.h"
#include "imaging/dot_filter.h"
#include "imaging/flat_field.h"
#include "imaging/pipeline_fixture.h"
#include "imaging/hue_saturation.h"
#include "imaging/pixel_converters.h"
#include "imaging/reference_kernels.h"
#include "imaging/simd_paths.h"
#include "imaging/sharpen.h"
#include "imaging/tone_filters.h"
#include "imaging/white_balance.h"
#include "platform/thread.h"

// Counts heap allocations while enabled, from every thread.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Counting is switched on only around the frames under test, because the test framework and the
// image set-up also allocate.
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};
}  // namespace

// Replacing this operator for the whole program also catches the default array and nothrow forms,
// which forward to it. The counters are atomic because pool threads may allocate at the same
// moment as the caller.
void* operator new(size_t size) {
  if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for exhausted memory and throw, so a request
  // for zero bytes asks for one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both forms of delete must be replaced together with new: the blocks come from malloc and have to
// go back through free, whichever form the compiler picks.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using reference::Sample;
using reference::SetSample;

class ProcessFrameTest : public PipelineTest {
 protected:
  // Images of a colour mode as capture start makes them.
  void MakeImages(int mode, int w, int h) {
    // Modes 1, 4 and 5 start from a 16-bit raw frame, the others from an 8-bit one. Only that one
    // raw slot is filled here; the other keeps whatever it held.
    const bool deep = mode == 1 || mode == 4 || mode == 5;
    if (deep)
      image16 = Image(w, h, 16);
    else
      image8 = Image(w, h, 8);
    // Indexed by colour mode. The entries for modes 0 and 1 only keep the index aligned, since
    // those modes get no separate output image.
    const int outBits[] = {8, 16, 24, 32, 48, 64};
    if (mode >= 2) {
      auto& out = mode == 2   ? image24
                  : mode == 3 ? image32
                  : mode == 4 ? image48
                              : image64;
      out = Image(w, h, outBits[mode]);
      sharpenSource = std::make_unique<CDibImage>();
      sharpenSource->CreateLike(out.get());
    }
    live.colorMode = mode;
  }

  // The 16-bit frame wins when both slots are filled, so a test may go from an 8-bit mode to a
  // deep one without a reset, but not the other way round. MakeImages has to come first, or there
  // is no image to refer to.
  CDibImage& Raw() { return image16 ? *image16 : *image8; }

  // Fills the frame with noise around a third of the range and lifts about one sample in 25 by
  // half the range, to give the hot-pixel filter something to remove. With 8 bits the base is 85 ±
  // 25 and a lifted sample lies between 187 and 237. Samples of 16-bit frames stay within 0 to
  // 4095.
  static void Speckle(CDibImage& raw, std::mt19937& rng) {
    const int top = raw.bitCount == 8 ? 255 : 4095;
    std::uniform_int_distribution<int> noise(-top / 10, top / 10), pick(0, 24);
    for (int r = 0; r < raw.height; ++r)
      for (int c = 0; c < raw.width; ++c) {
        int v = top / 3 + noise(rng) + (pick(rng) == 0 ? top / 2 : 0);
        v = std::clamp(v, 0, top);
        if (raw.bitCount == 8)
          raw.Row(r)[c] = static_cast<uint8_t>(v);
        else
          SetSample<uint16_t>(raw, r, c, static_cast<uint16_t>(v));
      }
  }

  // Gives the copy its own pixel buffer, so a later Process on the original cannot alter an
  // expected result.
  static std::unique_ptr<CDibImage> Copy(const CDibImage& image) {
    auto copy = std::make_unique<CDibImage>();
    copy->CreateLike(&image);
    std::memcpy(copy->bits, image.bits, image.ImageBytes());
    return copy;
  }
};

class ProcessFrameOnEachPath : public OnSimdPath<ProcessFrameTest> {};
ZINTOR_ON_EVERY_SIMD_PATH(ProcessFrameOnEachPath);

TEST_P(ProcessFrameOnEachPath, ColourModesFilterHotPixelsThenDemosaic) {
  std::mt19937 rng(31);
  for (int mode : {2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    MakeImages(mode, 45, 32);
    Speckle(Raw(), rng);
    live.image.bayerGainRed = 130;
    live.image.bayerGainBlue = 90;
    // The filter works in place, so the reference runs on a copy; the raw frame is compared as
    // well as the output.
    auto raw = Copy(Raw());
    const bool deep = mode >= 4;
    if (deep)
      reference::HotPixels16(*raw, 480);
    else
      reference::HotPixels8(*raw, 3, 130, 90, 30);
    CDibImage* out = mode == 2   ? image24.get()
                     : mode == 3 ? image32.get()
                     : mode == 4 ? image48.get()
                                 : image64.get();
    // Starts from the output's present contents, so a pixel that the demosaic does not write would
    // have to stay unchanged in both images.
    auto expected = Copy(*out);
    if (deep)
      reference::Demosaic<uint16_t>(*raw, *expected, 3, 130, 90);
    else
      reference::Demosaic<uint8_t>(*raw, *expected, 3, 130, 90);
    Process();
    EXPECT_TRUE(reference::SamePixels(Raw(), *raw)) << reference::FirstDifference(Raw(), *raw);
    EXPECT_TRUE(reference::SamePixels(*out, *expected)) << reference::FirstDifference(*out, *expected);
    image8.reset(), image16.reset();
  }
}

// Automatic white balance measures the frame the hot-pixel filter left, its
// sums taken band by band behind the decisions, on one thread or several,
// and demosaics with what it measured.
TEST_F(ProcessFrameTest, WhiteBalanceMeasuresTheFilteredFrame) {
  std::mt19937 rng(36);
  BandPool pool(3);
  for (int mode : {2, 4}) {
    for (BandPool* p : {static_cast<BandPool*>(nullptr), &pool}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (p ? " pooled" : " single"));
      // 150 rows make the frame tall enough to be split into several bands, so the sums of
      // different bands have to be joined.
      MakeImages(mode, 61, 150);
      Speckle(Raw(), rng);
      const bool deep = mode == 4;
      // Red sites darker, so that the gains differ from 100.
      const BayerLayout layout = BayerLayout::Of(Phase());
      for (int r = 0; r < Raw().height; ++r) {
        for (int c = 0; c < Raw().width; ++c) {
          if (layout.ColorAt(r, c) != BayerColor::kRed) continue;
          if (deep)
            reference::SetSample<uint16_t>(Raw(), r, c, static_cast<uint16_t>(reference::Sample<uint16_t>(Raw(), r, c) * 2 / 3));
          else
            Raw().Row(r)[c] = static_cast<uint8_t>(Raw().Row(r)[c] * 2 / 3);
        }
      }
      // The reference filter uses gains of 100, the ones in force before the measurement. Only the
      // demosaic below uses the measured gains.
      auto filtered = Copy(Raw());
      if (deep)
        reference::HotPixels16(*filtered, kHotPixelThreshold16);
      else
        reference::HotPixels8(*filtered, Phase(), 100, 100, kHotPixelThreshold8);
      // The block carries the phase in and the measured red and blue gains out. Run takes a
      // pointer to the block's pointer, hence the extra variable.
      BayerMeansBlock means{0, 0, 0, Phase()};
      BayerMeansBlock* meansPointer = &means;
      ASSERT_EQ(CDibImage::Run(filtered.get(), deep ? BayerMeans16 : BayerMeans8, filtered.get(), nullptr, 0, 0,
                               &meansPointer, nullptr),
                1);
      CDibImage* out = deep ? image48.get() : image24.get();
      auto expected = Copy(*out);
      // The pipeline caps measured gains, so the expected ones need the same limit before they are
      // used or compared.
      const int red = std::min(means.red, kMaxBayerGain), blue = std::min(means.blue, kMaxBayerGain);
      if (deep)
        reference::Demosaic<uint16_t>(*filtered, *expected, Phase(), red, blue);
      else
        reference::Demosaic<uint8_t>(*filtered, *expected, Phase(), red, blue);
      pipeline.SetPool(p);
      // Process writes the measured gains back to the settings. Without this reset the second turn
      // would filter with the first turn's result.
      live.image.bayerGainRed = live.image.bayerGainGreen = live.image.bayerGainBlue = 100;
      live.image.bayerGainAuto = 1;
      Process();
      // Guards the test itself: with a gain of 100, a pipeline that never measured would pass the
      // checks below.
      EXPECT_NE(red, 100);
      EXPECT_EQ(live.image.bayerGainRed, red);
      EXPECT_EQ(live.image.bayerGainBlue, blue);
      EXPECT_TRUE(reference::SamePixels(*out, *expected)) << reference::FirstDifference(*out, *expected);
    }
  }
}

TEST_F(ProcessFrameTest, SubSampledModesSkipTheHotPixelFilter) {
  std::mt19937 rng(32);
  // Mode 1 is the control: there the filter does run, and the speckled frame has to change. Modes
  // 17 to 19 must leave each raw sample as it was.
  for (int subSample : {17, 18, 19, 1}) {
    MakeImages(2, 30, 20);
    Speckle(Raw(), rng);
    auto before = Copy(Raw());
    live.subSampleMode = subSample;
    Process();
    EXPECT_EQ(reference::SamePixels(Raw(), *before), subSample != 1) << subSample;
  }
}

TEST_F(ProcessFrameTest, MirrorsTurnThePhase) {
  MakeImages(2, 16, 16);
  // Phase 0 mirrored both ways acts as phase 3, which decides the colour of the lone sample set
  // below.
  live.image.bayerMode = 0;
  live.mirrorH = 1;
  live.mirrorV = 1;
  live.subSampleMode = 17;  // keeps the hot-pixel filter from taking the lone sample
  Raw().Row(8)[5] = 160;       // red under phase 3 (even row, odd column)
  Process();
  // Pixels are stored blue, green, red, so 3 * 6 + 2 is the red byte of column 6, diagonally next
  // to the sample. It is nonzero only if the sample was read as red.
  EXPECT_EQ(image24->Row(9)[3 * 6 + 2], 90);
}

TEST_F(ProcessFrameTest, BayerConvertAppliesCoefficientsUnlessTheGainsAreNeutral) {
  MakeImages(0, 8, 8);
  std::memset(Raw().bits, 100, Raw().ImageBytes());
  live.gray.grayMode = 1;
  live.subSampleMode = 17;
  live.gray.grayOffsetR = 200;
  Process();
  EXPECT_EQ(Raw().Row(2)[1], 100);  // gains all 128: offsets do nothing

  // The first pass left the samples at 100, so the same frame serves again. One gain other than
  // 128 is enough to switch the conversion on.
  live.gray.grayOffsetR = 0;
  live.gray.grayGainR = 130;
  Process();
  // Phase 3 starts at row class 1: memory rows 1, 2 are classes 2, 3.
  EXPECT_EQ(Raw().Row(1)[0], 0);
  EXPECT_EQ(Raw().Row(2)[5], 0);
  EXPECT_EQ(Raw().Row(0)[1], 100);  // class 1: gain B, G2 = 128
  // Memory row r has row class (r + 1) % 4 here, so row 3 is class 0. 100 x 130 / 128 is 101.56,
  // and integer division drops the fraction.
  EXPECT_EQ(Raw().Row(3)[0], 101);  // class 0, column class 1: 100 x 130 / 128
}

TEST_F(ProcessFrameTest, AutomaticGrayCoefficientsMeasureOnceAndCountDown) {
  MakeImages(1, 8, 8);
  // Makes one site of the pattern twice as bright as all the others. That site becomes the measure
  // for the rest: its own gain stays 128, and the others need 128 x 2000 / 1000 = 256.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) SetSample<uint16_t>(Raw(), r, c, (r % 4 == 3 && c % 2 == 1) ? 2000 : 1000);
  live.gray.grayMode = 1;
  live.subSampleMode = 17;
  live.gray.grayGainAuto = 1;
  int refreshed = 0;
  pipeline.SetImageDialogHook([&] { ++refreshed; });
  Process();
  // Phase 3: memory row 3 is row class 0, odd columns column class 0 (G1).
  EXPECT_EQ(live.gray.grayGainG1, 128);
  EXPECT_EQ(live.gray.grayGainR, 256);
  EXPECT_EQ(live.gray.grayOffsetG2, 256);
  // The setting is a count of frames still to measure, so one frame takes it from 1 to 0.
  EXPECT_EQ(live.gray.grayGainAuto, 0);
  EXPECT_EQ(refreshed, 1);
  // The coefficients apply to the very frame they were measured on: 1000 x 256 / 128 = 2000.
  EXPECT_EQ(Sample<uint16_t>(Raw(), 0, 0), 2000);
  // With the count at 0 this frame must not measure again, so the dialog hook is not called a
  // second time.
  Process();
  EXPECT_EQ(refreshed, 1);
}

TEST_F(ProcessFrameTest, GrayscaleComesFromTheColourImage) {
  std::mt19937 rng(33);
  MakeImages(0, 24, 18);
  image24 = Image(24, 18, 24);
  Speckle(Raw(), rng);
  live.gray.grayMode = 2;
  live.subSampleMode = 17;
  // The expected colour image has to be built before Process, which overwrites the raw frame with
  // the gray result.
  auto expectedColor = Copy(*image24);
  reference::Demosaic<uint8_t>(Raw(), *expectedColor, 3, 100, 100);
  Process();
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 24; ++c) {
      const uint8_t* p = expectedColor->Row(r) + 3 * c;
      // Blue comes first in memory, so p[2] is red. The weights add up to 100 and the division
      // truncates, so rounding to nearest would fail here.
      ASSERT_EQ(Raw().Row(r)[c], (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100) << r << "," << c;
    }

  // The 16-bit mode keeps its output; there are no 8-bit images to use.
  image8.reset();
  // With the 8-bit raw and colour images gone, only the 16-bit frame made next is left to work on.
  image24.reset();
  MakeImages(1, 24, 18);
  Speckle(Raw(), rng);
  auto before = Copy(Raw());
  Process();
  EXPECT_TRUE(reference::SamePixels(Raw(), *before));
}

// Every colour depth, at heights of several bands: hue with the curve in
// one pass, the copy taken on the demosaic's bands and the brightness after
// sharpening give what the filters one after the other give.
TEST_P(ProcessFrameOnEachPath, FiltersRunInOrderOnTheOutput) {
  constexpr uint8_t kUntouched = 0xA5;
  std::mt19937 rng(34);
  for (int mode : {2, 3, 4, 5}) {
    for (int height : {5, 6, 21, 83}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", height " << height);
      MakeImages(mode, 33, height);
      // The fill value marks rows the pipeline never writes, so they can be told apart from rows
      // it copied.
      std::memset(sharpenSource->bits, kUntouched, sharpenSource->ImageBytes());
      Speckle(Raw(), rng);
      // This mode skips the hot-pixel filter, so the references can start from the raw frame as it
      // is.
      live.subSampleMode = 17;
      live.image.hue = 40, live.image.saturation = 60, live.image.gamma = 130, live.image.contrast = 20;
      live.image.sharpness = 12, live.image.brightness = -30;
      const bool deep = mode >= 4;
      const int bits[] = {0, 0, 24, 32, 48, 64};
      auto expected = Image(33, height, bits[mode]);
      if (deep)
        reference::Demosaic<uint16_t>(Raw(), *expected, 3, 100, 100);
      else
        reference::Demosaic<uint8_t>(Raw(), *expected, 3, 100, 100);
      // Runs one filter over the whole expected image as a single call, without bands. Passing the
      // image as its own source makes the step work in place.
      const auto run = [&](PixelOp op, const CDibImage& source, auto block) {
        auto* pointer = &block;
        CDibImage::Run(expected.get(), op, &source, nullptr, 0, 0, &pointer, nullptr);
      };
      const PixelOp hue[] = {nullptr, nullptr, HueSat24, HueSat32, HueSat48, HueSat64};
      run(hue[mode], *expected, HueBlock{40, 0, 60, 12});
      run(deep ? Gamma48 : Gamma24, *expected, ValueBlock{130, 12});
      run(deep ? Contrast48 : Contrast24, *expected, ValueBlock{20, 12});
      // Sharpening reads neighbouring pixels, so it needs the values from before it began; writing
      // over its own source would feed sharpened pixels into later ones. Brightness comes after
      // and must not show up in this copy.
      auto copy = Copy(*expected);
      run(deep ? Sharpen48 : Sharpen24, *copy, ValueBlock{12, 12});
      run(deep ? Brightness48 : Brightness24, *expected, ValueBlock{-30, 12});
      Process();
      CDibImage* const outputs[] = {nullptr, nullptr, image24.get(), image32.get(), image48.get(), image64.get()};
      CDibImage* out = outputs[mode];
      EXPECT_TRUE(reference::SamePixels(*out, *expected)) << reference::FirstDifference(*out, *expected);
      // The source slot keeps only rows that bands hand down, unsharpened.
      for (int r = 0; r < height; ++r) {
        // Compares only the pixels' bytes, leaving out any padding at the end of a row.
        const size_t bytes = static_cast<size_t>(copy->width) * copy->BytesPerPixel();
        const bool untouched = std::all_of(sharpenSource->Row(r), sharpenSource->Row(r) + bytes,
                                           [](uint8_t b) { return b == kUntouched; });
        // Which rows are copied depends on how the frame is split, so each may be either untouched
        // or a full match. A row that is partly written, or already sharpened, fails.
        EXPECT_TRUE(untouched || std::memcmp(sharpenSource->Row(r), copy->Row(r), bytes) == 0) << "row " << r;
      }
      image8.reset(), image16.reset(), image24.reset(), image32.reset(), image48.reset(), image64.reset();
    }
  }
}

TEST_F(ProcessFrameTest, FlatFieldAndDotFilterUseTheCameraReferences) {
  MakeImages(1, 16, 12);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 16; ++c) SetSample<uint16_t>(Raw(), r, c, 1200);
  // The odd sample coincides with the dead pixel marked below. Without the dot filter it would
  // come out as 1300 x 16 = 20800.
  SetSample<uint16_t>(Raw(), 6, 6, 1300);
  maskDark16 = Image(40, 40, 16);
  maskWhite16 = Image(40, 40, 16);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) SetSample<uint16_t>(*maskWhite16, r, c, 4095);
  hotMap16 = Image(16, 12, 16);
  deadMap16 = Image(16, 12, 16);
  defectWork16 = Image(16, 12, 16);
  SetSample<uint16_t>(*deadMap16, 6, 6, 1);
  live.image.maskFilter = 1;
  live.image.dotFilter = 1;
  live.subSampleMode = 17;
  // The references cover the sensor: a capture as wide as they are spans it.
  live.captureWidth = live.captureHeight = 40;
  Process();
  // The capture spans the sensor, so the two outermost rows and columns stay.
  EXPECT_EQ(Sample<uint16_t>(Raw(), 0, 0), 1200);
  // With dark at 0 and white at 4095 the correction gives 1200 x 4096 / 4095, truncated to 1200,
  // and the 16-bit output is scaled by 16: 19200.
  EXPECT_EQ(Sample<uint16_t>(Raw(), 2, 2), 19200);
  // The dead pixel takes its neighbours' corrected value.
  EXPECT_EQ(Sample<uint16_t>(Raw(), 6, 6), 19200);
}

// Both corrections at once, the flat-field correction running inside the
// dot filter's bands, inline and on pools of several sizes: the raw frame
// as the steps leave it one after the other, then the hot-pixel filter.
TEST_P(ProcessFrameOnEachPath, FlatFieldThenDotFilterOnEveryPool) {
  std::mt19937 rng(37);
  // A pool of one, two and five threads, besides no pool at all, gives different splits of the
  // same frame; the result must not depend on them.
  BandPool pools[] = {BandPool(1), BandPool(2), BandPool(5)};
  for (int mode : {1, 2, 4}) {
    for (BandPool* pool : {static_cast<BandPool*>(nullptr), &pools[0], &pools[1], &pools[2]}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << (pool ? pool->Concurrency() : 1) << " threads");
      // The height is not a multiple of the dot filter's block, so a short block remains at the
      // end.
      const int w = 70, h = 8 + 9 * kDotBlockRows + 3, bits = mode == 2 ? 8 : 16, top = bits == 8 ? 255 : 4095;
      MakeImages(mode, w, h);
      Speckle(Raw(), rng);
      auto& dark = bits == 8 ? maskDark8 : maskDark16;
      auto& white = bits == 8 ? maskWhite8 : maskWhite16;
      // The references exceed the frame by 10 columns and 12 rows, which covers the capture offset
      // of 6 and 9 set below.
      dark = Image(w + 10, h + 12, bits);
      white = Image(w + 10, h + 12, bits);
      // Dark stays at or below an eighth of the range and white at or above half, so white always
      // lies above dark and each pixel gets corrected.
      std::uniform_int_distribution<int> low(0, top / 8), high(top / 2, top);
      for (int r = 0; r < dark->height; ++r)
        for (int c = 0; c < dark->width; ++c) {
          if (bits == 8) {
            dark->Row(r)[c] = static_cast<uint8_t>(low(rng)), white->Row(r)[c] = static_cast<uint8_t>(high(rng));
          } else {
            SetSample<uint16_t>(*dark, r, c, static_cast<uint16_t>(low(rng)));
            SetSample<uint16_t>(*white, r, c, static_cast<uint16_t>(high(rng)));
          }
        }
      auto& hot = bits == 8 ? hotMap8 : hotMap16;
      auto& dead = bits == 8 ? deadMap8 : deadMap16;
      auto& work = bits == 8 ? defectWork8 : defectWork16;
      hot = Image(w, h, bits), dead = Image(w, h, bits), work = Image(w, h, bits);
      // Marks one dead pixel in each row, 7 columns further on each time and back at column 0
      // after ten rows, so that defects fall on both sides of every block boundary. For 16-bit
      // maps only the first byte of the sample is set.
      for (int r = 0; r < h; ++r) std::memset(dead->Row(r) + (r * 7 % w) * (bits / 8), 1, 1);
      live.image.maskFilter = live.image.dotFilter = 1;
      live.image.bayerGainRed = live.image.bayerGainGreen = live.image.bayerGainBlue = 100;
      live.captureWidth = w, live.captureHeight = h, live.captureX = 6, live.captureY = 9;
      live.subSampleMode = 0;
      auto expected = Copy(Raw());
      const FlatFieldWindow window = FlatFieldWindowFor(w, h, 6, 9, 0, dark->width, dark->height);
      // The order matters: the dot filter must see corrected samples, and the hot-pixel filter
      // must see the frame after both.
      FlatFieldCorrect(*expected, *dark, *white, window, nullptr);
      if (bits == 8) {
        reference::DotFilter<uint8_t>(*expected, *hot, *dead, kDotThreshold8);
        reference::HotPixels8(*expected, Phase(), 100, 100, kHotPixelThreshold8);
      } else {
        reference::DotFilter<uint16_t>(*expected, *hot, *dead, kDotThreshold16);
        reference::HotPixels16(*expected, kHotPixelThreshold16);
      }
      pipeline.SetPool(pool);
      Process();
      EXPECT_TRUE(reference::SamePixels(Raw(), *expected)) << reference::FirstDifference(Raw(), *expected);
      // Mode 2 follows mode 1, and Raw() would go on returning the old 16-bit frame if it stayed.
      image8.reset(), image16.reset();
    }
  }
}

TEST_F(ProcessFrameTest, MaskLockIsHeldOnlyAroundTheCorrections) {
  MakeImages(0, 8, 8);
  live.gray.grayMode = 1;
  live.gray.grayGainAuto = 1;
  std::memset(Raw().bits, 90, Raw().ImageBytes());
  // Later steps can take the mask lock from another thread.
  bool freeLater = false;
  // The hook runs inside Process once the gray coefficients are measured, which gives the test a
  // point after the corrections. The attempt is made from another thread because the question is
  // whether others can take the lock there.
  pipeline.SetImageDialogHook([&] {
    freeLater = std::async(std::launch::async, [&] {
                  if (!maskLock.TryEnter()) return false;
                  maskLock.Leave();
                  return true;
                }).get();
  });
  // While another thread holds it, the frame waits at the corrections.
  std::promise<void> held, release;
  std::thread holder([&] {
    maskLock.Enter();
    held.set_value();
    release.get_future().wait();
    maskLock.Leave();
  });
  // Starting the frame before the holder owns the lock would be a race: the frame could pass the
  // corrections first and the timeout below would not occur.
  held.get_future().wait();
  auto frame = std::async(std::launch::async, [&] { Process(); });
  // A timeout is the wanted result here: the frame is still waiting for the lock. It can finish
  // only after the release.
  EXPECT_EQ(frame.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(frame.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  holder.join();
  // Read only after the frame has finished, so the hook's write is complete and visible to this
  // thread.
  EXPECT_TRUE(freeLater);
}

// Gray and colour modes, with the colour filters following the hot-pixel
// decisions band by band (no automatic white balance: in order when
// sharpening follows, in any order without it) or the measurement.
TEST_P(ProcessFrameOnEachPath, PoolAndSingleThreadAgree) {
  std::mt19937 rng(35);
  BandPool pool(3);
  // Heights whose last band of the hot-pixel filter's 16 rows has 1 or 3.
  for (int mode : {0, 1, 2, 4, 5}) {
    // 140 rows are eight bands of 16 and one of 12; 145 and 147 are nine bands with 1 and 3 rows
    // left over.
    for (const auto& [automatic, sharpness, height] :
         {std::tuple{1, 5, 140}, std::tuple{0, 5, 140}, std::tuple{0, 0, 140}, std::tuple{0, 5, 145},
          std::tuple{0, 5, 147}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (automatic ? ", white balance measured" : "")
                                      << ", sharpness " << sharpness << ", height " << height);
      std::unique_ptr<CDibImage> results[2];
      std::unique_ptr<CDibImage> raw;
      for (int pass = 0; pass < 2; ++pass) {
        MakeImages(mode, 150, height);
        if (pass == 0) {
          Speckle(Raw(), rng);
          // Process changes the raw frame, so its starting contents are kept for the second pass.
          raw = Copy(Raw());
        } else {
          std::memcpy(Raw().bits, raw->bits, raw->ImageBytes());
        }
        pipeline.SetPool(pass ? &pool : nullptr);
        // White balance writes its gains back; both passes start from the same.
        live.image.bayerGainRed = live.image.bayerGainGreen = live.image.bayerGainBlue = 100;
        live.image.hue = 10, live.image.gamma = 80, live.image.contrast = -10, live.image.sharpness = sharpness,
        live.image.brightness = 20;
        live.image.bayerGainAuto = automatic;
        Process();
        CDibImage* const outputs[] = {image8.get(), image16.get(), image24.get(), nullptr, image48.get(),
                                      image64.get()};
        // The result is copied because the next pass replaces the output image.
        results[pass] = Copy(*outputs[mode]);
      }
      EXPECT_TRUE(reference::SamePixels(*results[0], *results[1]))
          << reference::FirstDifference(*results[0], *results[1]);
    }
  }
}

TEST_F(ProcessFrameTest, NoAllocationPerFrame) {
  pipeline.SetPool(&BandPool::Shared());
  for (int mode : {2, 4, 0}) {
    MakeImages(mode, 200, 120);
    std::mt19937 rng(36);
    Speckle(Raw(), rng);
    // In mode 0 the gray conversion needs its mode on and a gain other than 128, or that step
    // would be skipped and not be tested.
    live.gray.grayMode = mode == 0 ? 1 : 0;
    live.gray.grayGainR = 140;
    live.image.hue = 30, live.image.gamma = 120, live.image.contrast = 5, live.image.sharpness = 3, live.image.brightness = 9;
    live.image.maskFilter = 1, live.image.dotFilter = 1;
    // The first frame may allocate; what it builds has to be kept and reused by the two frames
    // counted below.
    Process();  // builds tables and work buffers
    g_allocations = 0;
    g_countAllocations = true;
    Process();
    Process();
    // Switched off before the check, whose message may itself allocate.
    g_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0) << "mode " << mode;
    image8.reset(), image16.reset();
  }
}

TEST(BandPoolTest, CoversEveryRowOnceAndRunsNestedCallsInline) {
  BandPool pool(3);
  // Atomic counters, so that a row handed to two bands at once would still be counted correctly
  // and show up as 2.
  std::vector<std::atomic<int>> hits(1000);
  std::atomic<int> nested{0};
  pool.Run(0, 1000, 16, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) hits[r]++;
    // A second caller while the pool is busy runs its range itself.
    pool.Run(0, 64, 16, [&](int32_t a, int32_t b) { nested += b - a; });
  });
  for (int r = 0; r < 1000; ++r) ASSERT_EQ(hits[r].load(), 1) << r;
  // Each band adds the 64 rows of its nested run, so the total is 64 times the number of bands;
  // any other remainder means that a nested run lost or repeated rows.
  EXPECT_EQ(nested.load() % 64, 0);
  EXPECT_GT(nested.load(), 0);
  // 15 rows are fewer than the 16 passed as the band size, so they are expected as a single band,
  // and a plain int is enough.
  int small = 0;
  pool.Run(5, 20, 16, [&](int32_t a, int32_t b) { small += b - a; });
  EXPECT_EQ(small, 15);
}

TEST(BandPoolTest, BackToBackAndConcurrentRunsEachCoverTheirRange) {
  BandPool pool(4);
  const auto caller = [&](int seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
      const int rows = std::uniform_int_distribution<int>(1, 700)(rng);
      // Run must not return before its last band has finished: the check below reads these counts
      // at once, and the vector is gone at the end of the round.
      std::vector<int> hits(rows, 0);  // each row is written by one band only
      pool.Run(0, rows, 8, [&](int32_t first, int32_t end) {
        for (int32_t r = first; r < end; ++r) hits[r]++;
      });
      for (int r = 0; r < rows; ++r)
        if (hits[r] != 1) return false;
    }
    return true;
  };
  // The two callers use different seeds, so runs of unlike lengths overlap in changing ways.
  auto other = std::async(std::launch::async, caller, 1);
  EXPECT_TRUE(caller(2));
  EXPECT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(other.get());
}

// Two cameras sharing the pool queue their runs: never more bands at once
// than the pool has threads, the callers' included.
TEST(BandPoolTest, ConcurrentCallersNeverRunMoreBandsThanThreads) {
  BandPool pool(3);
  std::atomic<int> running{0}, most{0};
  const auto caller = [&] {
    for (int round = 0; round < 40; ++round) {
      pool.Run(0, 64, 4, [&](int32_t, int32_t) {
        const int now = running.fetch_add(1) + 1;
        // Keeps the highest count seen. A failed exchange reloads the current maximum into seen,
        // so the loop ends as soon as another thread has stored a value at least as high.
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps each band alive long enough to overlap with others; without it the maximum might
        // stay at 1 and the last check would fail.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        running.fetch_sub(1);
      });
    }
  };
  auto other = std::async(std::launch::async, caller);
  caller();
  ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_LE(most.load(), pool.Concurrency());
  EXPECT_GT(most.load(), 1);
}

TEST(BandPoolTest, ThreadCountComesFromTheEnvironment) {
  const int processors = platform::ProcessorsAvailable();
  const struct {
    const char* value;
    // A number below 1 is raised to 1, while text that is not a number, or an empty value, falls
    // back to the processor count.
    int expected;
  } cases[] = {{"3", 3}, {"1", 1}, {"0", 1}, {"many", processors}, {"", processors}};
  for (const auto& c : cases) {
    setenv("ZINTOR_THREADS", c.value, 1);
    EXPECT_EQ(BandPool::DefaultConcurrency(), c.expected) << c.value;
  }
  unsetenv("ZINTOR_THREADS");
}

}  // namespace
