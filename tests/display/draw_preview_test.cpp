/*
 * Checks which sensor pixel appears at each window position when a frame is drawn at its own size,
 * enlarged or reduced. The window tests open a preview on a headless display, draw frames whose
 * pixel values depend on their position, and read the window back to compare. The display image,
 * the scaled copy kept between draws, is the state to watch: the tests pin down when it is made,
 * left alone, remade or not needed. The last part runs the scaling operations without a window and
 * compares them with a slow reference that follows the same sampling rule.
 */
#include "display/draw_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/preview_support.h"
#include "platform/screen.h"

namespace {

using display::DrawPreview;
using platform::WindowRect;

// A frame whose every pixel differs from its neighbours: memory row r
// (sensor row r), column c; B, G, R = c * 7 + r, r * 13 + c, c ^ r.
std::unique_ptr<CDibImage> Frame(int32_t width, int32_t height, int32_t bitCount) {
  // An 8-bit pixel is a single byte, so the other two channels are written only at 24 bits. Values
  // wrap at 256: column 36, row 22 gives 274, stored as 18.
  return MakeFrame(width, height, bitCount, [=](int32_t c, int32_t r, uint8_t* p) {
    p[0] = uint8_t(c * 7 + r);
    if (bitCount == 24) p[1] = uint8_t(r * 13 + c), p[2] = uint8_t(c ^ r);
  });
}

// What the window must show at (x, y) when it shows sensor pixel (c, r).
void ExpectShows(const platform::WindowPixels& px, int32_t x, int32_t y, const CDibImage& frame, int32_t c, int32_t r) {
  const uint8_t* p = px.At(x, y);
  const uint8_t* s = frame.Row(r) + c * frame.BytesPerPixel();
  // The window reads back as B, G, R even for a gray frame, so the one gray byte is expected in
  // all three channels.
  const uint8_t b = s[0], g = frame.bitCount == 24 ? s[1] : s[0], red = frame.bitCount == 24 ? s[2] : s[0];
  // ASSERT_TRUE leaves only this helper, not the test, so the callers' loops run on and a wrong
  // picture can report many pixels.
  ASSERT_TRUE(p[0] == b && p[1] == g && p[2] == red)
      << "window (" << x << "," << y << ") should show sensor (" << c << "," << r << ")";
}

class DrawPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display kind is chosen before the parent is created, so that no window is made on
    // another kind.
    platform::SelectDisplayForTesting(platform::DisplayKind::Headless);
    parent_ = CreateVisibleParent();
  }
  void TearDown() override {
    // The preview window goes before the parent it was opened in.
    preview_.window.Destroy();
    platform::DestroyPlatformWindow(parent_);
  }

  void MakeWindow(int32_t width, int32_t height) {
    ASSERT_TRUE(preview_.Open(parent_, WindowRect{0, 0, width, height}));
  }
  int32_t Draw(const CDibImage& frame, int32_t mode) { return preview_.Draw(frame, mode); }
  platform::WindowPixels Shown() {
    platform::WindowPixels px;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(platform::ReadWindowPixels(preview_.window.Handle(), &px));
    return px;
  }

  platform::WindowHandle parent_ = nullptr;
  Preview preview_;
  // Bound to the pointer object itself, so it also sees an image that Draw replaces. It has to be
  // declared after preview_, since members are initialised in order of declaration.
  std::unique_ptr<CDibImage>& displayImage_ = preview_.displayImage;
};

struct OneToOneCase {
  int32_t mode;
  int32_t bitCount;
  // Whether the frame goes through the display image although no scaling is needed; in the list
  // below only mode 1 does.
  bool throughDisplayImage;
  // GoogleTest finds this by argument lookup and prints the mode instead of the raw bytes of the
  // case.
  friend void PrintTo(const OneToOneCase& c, std::ostream* os) { *os << "mode " << c.mode; }
};

class OneToOne : public DrawPreviewTest, public ::testing::WithParamInterface<OneToOneCase> {};

TEST_P(OneToOne, ShowsTheFirstSensorRowOnTop) {
  const OneToOneCase& c = GetParam();
  // A width of 37 makes DIB rows need padding, 37 bytes to 40 or 111 to 112, so a row length
  // computed without it would shear the picture.
  auto frame = Frame(37, 23, c.bitCount);
  MakeWindow(37, 23);
  ASSERT_EQ(Draw(*frame, c.mode), 1);
  EXPECT_EQ(displayImage_ != nullptr, c.throughDisplayImage);
  const platform::WindowPixels px = Shown();
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) ExpectShows(px, x, y, *frame, x, y);
}

INSTANTIATE_TEST_SUITE_P(Modes, OneToOne,
                         ::testing::Values(OneToOneCase{0, 8, false}, OneToOneCase{1, 8, true},
                                           OneToOneCase{2, 24, false}, OneToOneCase{3, 24, false},
                                           OneToOneCase{5, 24, false}));

TEST_F(DrawPreviewTest, TwiceTheFrameRepeatsEveryPixelInTwoByTwoBlocks) {
  for (int32_t mode : {0, 2}) {
    auto frame = Frame(15, 11, mode == 0 ? 8 : 24);
    MakeWindow(30, 22);
    ASSERT_EQ(Draw(*frame, mode), 1) << mode;
    ASSERT_NE(displayImage_, nullptr);
    // The display image has the size of the window, not of the frame, and keeps the frame's depth.
    // The corner (29, 21) then comes from the last sensor pixel (14, 10).
    EXPECT_EQ(displayImage_->width, 30);
    EXPECT_EQ(displayImage_->bitCount, mode == 0 ? 8 : 24);
    const platform::WindowPixels px = Shown();
    for (int32_t y = 0; y < 22; ++y)
      for (int32_t x = 0; x < 30; ++x) ExpectShows(px, x, y, *frame, x / 2, y / 2);
  }
}

TEST_F(DrawPreviewTest, ReducedFramesSampleByTruncatedFloatSteps) {
  // 100 x 70 onto 30 x 21: steps 3.333... and 3.333...
  auto frame = Frame(100, 70, 24);
  MakeWindow(30, 21);
  ASSERT_EQ(Draw(*frame, 4), 1);
  const platform::WindowPixels px = Shown();
  // Kept in float, because truncation turns a tiny rounding difference near a whole number into a
  // different pixel.
  const float step = 100.0f / 30.0f, rowStep = 70.0f / 21.0f;
  // The steps count from the bottom, so the top row need not show sensor row 0: for y = 0, 20 *
  // 3.333 truncates to 66 and row 3 is shown, while y = 20 shows row 69.
  for (int32_t y = 0; y < 21; ++y) {
    // Display row y is memory row 20 - y of the scaled image, which samples
    // source memory row 69 - trunc((20 - y) * step).
    const int32_t r = 69 - static_cast<int32_t>(static_cast<float>(20 - y) * rowStep);
    for (int32_t x = 0; x < 30; ++x)
      ExpectShows(px, x, y, *frame, static_cast<int32_t>(static_cast<float>(x) * step), r);
  }
}

TEST_F(DrawPreviewTest, AHiddenWindowDrawsNothingAndLeavesTheDisplayImage) {
  auto frame = Frame(8, 8, 8);
  MakeWindow(16, 16);
  ASSERT_EQ(Draw(*frame, 0), 1);
  // The address shows that the image was not remade, and the copied bytes show that it was not
  // drawn over. The second frame is filled with one value so that drawing it would change them.
  CDibImage* kept = displayImage_.get();
  const std::vector<uint8_t> before(kept->bits, kept->bits + kept->ImageBytes());
  auto other = Frame(8, 8, 8);
  std::fill(other->bits, other->bits + other->ImageBytes(), 0x55);
  platform::ShowWindow(preview_.window.Handle(), false);
  EXPECT_EQ(Draw(*other, 0), 0);
  ASSERT_EQ(displayImage_.get(), kept);
  EXPECT_EQ(std::vector<uint8_t>(kept->bits, kept->bits + kept->ImageBytes()), before);

  // With the image gone, a hidden window must not cause a new one to be made either.
  displayImage_.reset();
  EXPECT_EQ(Draw(*other, 0), 0);
  EXPECT_EQ(displayImage_, nullptr);
}

TEST_F(DrawPreviewTest, NothingToDrawIntoCountsAsDone) {
  auto frame = Frame(8, 8, 24);
  MakeWindow(0, 5);
  EXPECT_EQ(Draw(*frame, 2), 1) << "empty client area";
  preview_.window.Destroy();
  MakeWindow(8, 8);
  // Calls DrawPreview directly to pass a null context. Having nothing to draw into returns 1,
  // whereas a window that is not visible returns 0.
  EXPECT_EQ(DrawPreview(*frame, 2, preview_.window.Handle(), nullptr, displayImage_), 1) << "no context";
  EXPECT_EQ(displayImage_, nullptr);
  // Destroys the window behind the preview's back, so preview_ still holds the old handle when it
  // draws.
  platform::DestroyPlatformWindow(preview_.window.Handle());
  EXPECT_EQ(Draw(*frame, 2), 0) << "a window closed by the user is not visible";
}

TEST_F(DrawPreviewTest, AColourModeChangeAtTheSameSizeRemakesTheDisplayImage) {
  MakeWindow(20, 20);
  auto gray = Frame(10, 10, 8);
  ASSERT_EQ(Draw(*gray, 0), 1);
  ASSERT_EQ(displayImage_->bitCount, 8);
  // Both frames scale to 20 x 20, so comparing sizes alone would keep the 8-bit image. The depth
  // has to count as well.
  auto colour = Frame(10, 10, 24);
  ASSERT_EQ(Draw(*colour, 2), 1);
  EXPECT_EQ(displayImage_->bitCount, 24);
  const platform::WindowPixels px = Shown();
  ExpectShows(px, 19, 0, *colour, 9, 0);
  ExpectShows(px, 3, 19, *colour, 1, 9);
}

TEST_F(DrawPreviewTest, ASourceOfTheWrongDepthIsRefused) {
  MakeWindow(10, 10);
  auto colour = Frame(10, 10, 24);
  EXPECT_EQ(Draw(*colour, 0), 0);
  // This frame would need scaling to fill the window, so the display image staying null shows that
  // the refusal comes before one is made.
  EXPECT_EQ(Draw(*Frame(5, 5, 8), 3), 0);
  EXPECT_EQ(displayImage_, nullptr);
}

// ---- The scaling operations on their own

// The plain reading of the sampling rule, pixel by pixel.
void ReferenceNearest(CDibImage& dst, const CDibImage& src, const DibRect& to, const DibRect& from) {
  const int32_t bytes = src.BytesPerPixel();
  const float sx = float(from.Width()) / float(to.Width()), sy = float(from.Height()) / float(to.Height());
  for (int32_t i = 0; i < to.Height(); ++i)
    for (int32_t j = 0; j < to.Width(); ++j) {
      int32_t k = static_cast<int32_t>(float(i) * sy), c = static_cast<int32_t>(float(j) * sx);
      // Rounding in the float product could land on the row or column just past the rectangle, so
      // both indices are clamped to its last one.
      k = std::min(std::max(k, 0), from.Height() - 1), c = std::min(std::max(c, 0), from.Width() - 1);
      // Source rows are taken from the bottom edge upwards, so the result is flipped in memory. In
      // the first shape, 4 rows go to 8: i = 0 copies row 4 to row 2, and i = 7 gives k = 3 and
      // copies row 1 to row 9.
      const uint8_t* s = src.Row(from.bottom - 1 - k) + (from.left + c) * bytes;
      std::copy(s, s + bytes, dst.Row(to.top + i) + (to.left + j) * bytes);
    }
}

struct ScaleCase {
  int32_t bitCount;
  int32_t srcWidth, srcHeight, dstWidth, dstHeight;
  // Left, top, right, bottom, with right and bottom just outside: {2, 1, 8, 5} is 6 wide and 4
  // high.
  DibRect from, to;  // memory coordinates
  friend void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.bitCount << "-bit " << c.srcWidth << "x" << c.srcHeight << " -> " << c.dstWidth << "x" << c.dstHeight;
  }
};

class ScaleNearestCases : public ::testing::TestWithParam<ScaleCase> {};

// Pixels outside the destination rectangle keep their fill.
TEST_P(ScaleNearestCases, MatchesThePlainRule) {
  const ScaleCase& c = GetParam();
  auto source = Frame(c.srcWidth, c.srcHeight, c.bitCount);
  CDibImage target, expected;
  ASSERT_EQ(target.Create(c.dstWidth, c.dstHeight, c.bitCount), 1);
  ASSERT_EQ(expected.Create(c.dstWidth, c.dstHeight, c.bitCount), 1);
  std::fill(target.bits, target.bits + target.ImageBytes(), 0xEE);
  std::fill(expected.bits, expected.bits + expected.ImageBytes(), 0xEE);
  const ScaleOp op = c.bitCount == 8 ? display::ScaleNearest8 : display::ScaleNearest24;
  ASSERT_EQ(CDibImage::RunScaled(&target, op, source.get(), &c.from, &c.to, nullptr, nullptr), 1);
  ReferenceNearest(expected, *source, c.to, c.from);
  // Compares the whole buffer, so a write outside the destination rectangle fails as well.
  EXPECT_TRUE(std::equal(target.bits, target.bits + target.ImageBytes(), expected.bits));
}

// The last shape differs by direction: 2983 columns are reduced to 2490 while 3 rows are doubled
// to 6.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ScaleNearestCases,
    ::testing::Values(ScaleCase{24, 9, 7, 12, 10, {2, 1, 8, 5}, {3, 2, 9, 10}},     // inner rectangles
                      ScaleCase{8, 7, 5, 3, 4, {0, 0, 7, 5}, {0, 0, 3, 4}},         // uneven reduction
                      ScaleCase{8, 1, 1, 4, 3, {0, 0, 1, 1}, {0, 0, 4, 3}},         // one pixel everywhere
                      ScaleCase{24, 1500, 3, 2100, 5, {0, 0, 1500, 3}, {0, 0, 2100, 5}},  // wider than a band
                      ScaleCase{8, 3000, 4, 2500, 9, {7, 1, 2990, 4}, {5, 2, 2495, 8}}));

TEST(ScaleNearest, RefusesPixelSizesItDoesNotCopy) {
  auto gray = Frame(4, 4, 8);
  auto colour = Frame(4, 4, 24);
  CDibImage target;
  ASSERT_EQ(target.Create(4, 4, 8), 1);
  EXPECT_EQ(CDibImage::RunScaled(&target, display::ScaleNearest8, colour.get(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(CDibImage::RunScaled(&target, display::ScaleNearest24, gray.get(), nullptr, nullptr, nullptr, nullptr), 0);
  // The same target and null rectangles succeed once the depths agree, so the two refusals above
  // come from the pixel size alone.
  EXPECT_EQ(CDibImage::RunScaled(&target, display::ScaleNearest8, gray.get(), nullptr, nullptr, nullptr, nullptr), 1);
}

}  // namespace
