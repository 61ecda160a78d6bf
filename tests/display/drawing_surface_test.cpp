/*
 * Exercises the off-screen drawing layer: which bitmaps can be made, how they are selected into
 * contexts, and what copying and stretching do to their bytes. A blit works on whatever bitmap its
 * contexts hold, so most tests build pairs of surfaces with the bitmap already selected, write
 * source pixels, blit and read the target's memory. Positions are given as displayed, top row
 * first, while memory runs from the bottom row up, and the tests depend on that conversion.
 */
#include "platform/drawing_surface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::BitBlt;
using platform::DeviceContext;
using platform::DibSection;
using platform::RgbQuad;
using platform::StretchBlt;

// A positive height means bottom-up rows. Fields not set here keep the header's defaults, which is
// why the compression check needs to change only one of them.
platform::BitmapInfoHeader Header(int32_t w, int32_t h, uint16_t bits) {
  platform::BitmapInfoHeader header;
  header.biWidth = w, header.biHeight = h, header.biPlanes = 1, header.biBitCount = bits;
  return header;
}

// A bitmap section selected into its own context.
struct Surface {
  // Declared before the context so that it is destroyed after it; the context never outlives the
  // bitmap selected into it.
  std::unique_ptr<DibSection> bitmap;
  std::unique_ptr<DeviceContext> dc;

  Surface(int32_t w, int32_t h, uint16_t bits, const RgbQuad* table = nullptr) {
    // Entry i is gray level i, so without a table of its own an 8-bit surface holds brightness
    // directly.
    RgbQuad ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    bitmap = DibSection::Create(Header(w, h, bits), table ? table : ramp);
    dc = DeviceContext::CreateCompatible(nullptr);
    dc->SelectBitmap(bitmap.get());
  }
  // Pixel at displayed (x, y): memory row height - 1 - y.
  uint8_t* At(int32_t x, int32_t y) const {
    // For a 3 x 3 surface at 24 bits a row is 9 bytes padded to 12, so displayed (1, 0) is at 2 *
    // 12 + 3 = 27.
    return bitmap->Bits() + (bitmap->Height() - 1 - y) * bitmap->Stride() + x * (bitmap->BitCount() / 8);
  }
};

TEST(DrawingSurface, OnlyUncompressedBottomUpDepthsUpTo32Bits) {
  for (uint16_t bits : {8, 16, 24, 32}) EXPECT_NE(DibSection::Create(Header(5, 3, bits), nullptr), nullptr) << bits;
  for (uint16_t bits : {0, 1, 4, 12, 48, 64})
    EXPECT_EQ(DibSection::Create(Header(5, 3, bits), nullptr), nullptr) << bits;
  // A negative height asks for top-down rows, which are refused.
  EXPECT_EQ(DibSection::Create(Header(5, -3, 24), nullptr), nullptr);
  EXPECT_EQ(DibSection::Create(Header(0, 3, 24), nullptr), nullptr);
  auto compressed = Header(5, 3, 24);
  compressed.biCompression = 1;
  EXPECT_EQ(DibSection::Create(compressed, nullptr), nullptr);
  auto bitmap = DibSection::Create(Header(5, 3, 24), nullptr);
  // 5 pixels of 3 bytes make 15, rounded up to a multiple of four.
  EXPECT_EQ(bitmap->Stride(), 16);
}

TEST(DrawingSurface, ABitmapIsSelectedIntoOneContextAtATime) {
  auto bitmap = DibSection::Create(Header(2, 2, 8), nullptr);
  auto a = DeviceContext::CreateCompatible(nullptr);
  auto b = DeviceContext::CreateCompatible(a.get());
  EXPECT_EQ(a->SelectedBitmap(), platform::StockBitmap());
  EXPECT_EQ(a->SelectBitmap(bitmap.get()), platform::StockBitmap());
  // Null means refused, and b keeps the bitmap it had. Its next successful selection therefore
  // still returns the stock bitmap, once a has let go of this one.
  EXPECT_EQ(b->SelectBitmap(bitmap.get()), nullptr);
  EXPECT_EQ(a->SelectBitmap(platform::StockBitmap()), bitmap.get());
  EXPECT_EQ(b->SelectBitmap(bitmap.get()), platform::StockBitmap());
  EXPECT_EQ(a->SelectBitmap(nullptr), nullptr);
}

TEST(DrawingSurface, ColourTablesClipToTheirSize) {
  Surface s(2, 2, 8);
  const RgbQuad colours[4] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}};
  // Only entries 254 and 255 remain from that start, so two of the four colours are taken.
  EXPECT_EQ(s.dc->SetDIBColorTable(254, 4, colours), 2);
  RgbQuad out[2];
  // Asks for 8 entries with room for 2, so the array is large enough only because the count is
  // clipped at the table's end.
  EXPECT_EQ(s.dc->GetDIBColorTable(254, 8, out), 2);
  EXPECT_EQ(out[1], colours[1]);
  EXPECT_EQ(s.dc->SetDIBColorTable(256, 1, colours), 0);
  Surface color(2, 2, 24);
  EXPECT_EQ(color.dc->SetDIBColorTable(0, 1, colours), 0);
}

TEST(DrawingSurface, BitBltConvertsFormats) {
  Surface gray(2, 1, 8), rgb(2, 1, 24), rgbx(2, 1, 32), word(2, 1, 16);
  *gray.At(0, 0) = 10, *gray.At(1, 0) = 250;
  ASSERT_TRUE(BitBlt(rgbx.dc.get(), 0, 0, 2, 1, gray.dc.get(), 0, 0));
  EXPECT_EQ(rgbx.At(1, 0)[0], 250);
  EXPECT_EQ(rgbx.At(1, 0)[2], 250);
  EXPECT_EQ(rgbx.At(1, 0)[3], 0);

  uint8_t* p = rgbx.At(0, 0);
  // The fourth byte has no place in a 24-bit pixel and is dropped by the copy.
  p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 99;
  ASSERT_TRUE(BitBlt(rgb.dc.get(), 0, 0, 2, 1, rgbx.dc.get(), 0, 0));
  EXPECT_EQ(rgb.At(0, 0)[0], 1);
  EXPECT_EQ(rgb.At(0, 0)[2], 3);
  EXPECT_EQ(rgb.At(1, 0)[0], 250);

  // 16-bit pixels are 5-5-5 RGB.
  rgb.At(0, 0)[0] = 0xFF, rgb.At(0, 0)[1] = 0, rgb.At(0, 0)[2] = 0x80;
  ASSERT_TRUE(BitBlt(word.dc.get(), 0, 0, 2, 1, rgb.dc.get(), 0, 0));
  // Each channel keeps its top five bits: 0xFF becomes 31 in the low bits, and 0x80 becomes 16,
  // shifted up by 10 for red. The low byte comes first in memory.
  EXPECT_EQ(word.At(0, 0)[0] | (word.At(0, 0)[1] << 8), 31 | (16 << 10));

  // Colour into gray picks the nearest ramp entry.
  rgb.At(1, 0)[0] = 100, rgb.At(1, 0)[1] = 102, rgb.At(1, 0)[2] = 104;
  ASSERT_TRUE(BitBlt(gray.dc.get(), 0, 0, 2, 1, rgb.dc.get(), 0, 0));
  // No gray entry equals (100, 102, 104); 102 is closest, being off by 2, 0 and 2.
  EXPECT_EQ(*gray.At(1, 0), 102);
}

TEST(DrawingSurface, BitBltClipsToBothBitmaps) {
  Surface src(4, 4, 8), dst(4, 4, 8);
  // Source values start at 1, so a 0 in the target marks a pixel that was not written.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *src.At(x, y) = static_cast<uint8_t>(16 * y + x + 1);
  // Target column 2 pairs with source column -1, so copying begins at column 3 with source column
  // 0. Columns and rows past the target's edge are dropped.
  ASSERT_TRUE(BitBlt(dst.dc.get(), 2, 1, 4, 4, src.dc.get(), -1, 0));
  EXPECT_EQ(*dst.At(2, 1), 0);   // from source x -1: nothing
  EXPECT_EQ(*dst.At(3, 1), 1);   // source (0, 0)
  EXPECT_EQ(*dst.At(3, 3), 33);  // source (0, 2)
  EXPECT_EQ(*dst.At(1, 1), 0);
  EXPECT_FALSE(BitBlt(dst.dc.get(), 0, 0, 1, 1, nullptr, 0, 0));
}

TEST(DrawingSurface, NegativeSourceHeightMirrorsVertically) {
  Surface src(3, 3, 24), dst(3, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) src.At(x, y)[1] = static_cast<uint8_t>(10 * y + x);
  // Starting at 3 with height -3 walks the source rows 2, 1, 0, so the top target row receives 20,
  // 21, 22.
  ASSERT_TRUE(StretchBlt(dst.dc.get(), 0, 0, 3, 3, src.dc.get(), 0, 3, 3, -3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.At(x, y)[1], 10 * (2 - y) + x) << x << "," << y;
  // Memory row 0 of the destination now holds the source's top displayed row.
  EXPECT_EQ(dst.bitmap->Bits()[1], src.At(0, 0)[1]);
}

TEST(DrawingSurface, StretchingRepeatsNearestPixels) {
  Surface src(2, 2, 8), dst(4, 4, 8);
  *src.At(0, 0) = 1, *src.At(1, 0) = 2, *src.At(0, 1) = 3, *src.At(1, 1) = 4;
  ASSERT_TRUE(StretchBlt(dst.dc.get(), 0, 0, 4, 4, src.dc.get(), 0, 0, 2, 2));
  const uint8_t expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*dst.At(x, y), expected[y][x]) << x << "," << y;
  // A negative destination width mirrors horizontally.
  ASSERT_TRUE(StretchBlt(dst.dc.get(), 2, 0, -2, 2, src.dc.get(), 0, 0, 2, 2));
  // Starting at 2 with width -2 fills column 1 and then column 0, so the source's 1, 2 appears as
  // 2, 1.
  EXPECT_EQ(*dst.At(0, 0), 2);
  EXPECT_EQ(*dst.At(1, 0), 1);
}

}  // namespace
