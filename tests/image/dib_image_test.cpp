/*
 * Checks an image class that keeps its pixels either in a bitmap section with a memory context or
 * in plain memory. Rows are stored bottom-up, so memory row 0 is the lowest displayed row, and
 * much of the expected data depends on that. The tests go from creation, copying of geometry and
 * release to the colour table, then to pixel operations run over clipped rectangles, and end with
 * saved BMP files. Recording operations stand in for real ones, so that the arguments they are
 * handed can be compared. Two test hooks make platform calls fail on demand.
 */
#include "image/dib_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"

namespace {

// One size and depth with its expected row length in bytes. bitmapSection tells whether a memory
// context and bitmap are expected, or plain memory.
struct StorageCase {
  int32_t width, height, bitCount, stride;
  bool bitmapSection;
};

TEST(DibImageCreate, StrideAndStorageFollowDepth) {
  const StorageCase cases[] = {
      {3856, 2764, 8, 3856, true}, {482, 345, 8, 484, true},   {1, 1, 24, 4, true},        {3, 2, 16, 8, true},
      {5, 2, 32, 20, true},        {100, 100, 48, 600, false}, {100, 100, 64, 800, false}, {3, 1, 48, 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
    CDibImage image;
    ASSERT_EQ(image.Create(c.width, c.height, c.bitCount), 1);
    // Rows are padded to a multiple of 4 bytes: 482 pixels of 8 bits take 484, 3 pixels of 16 bits
    // take 8 instead of 6, and 3 pixels of 48 bits take 20 instead of 18.
    EXPECT_EQ(image.stride, c.stride);
    EXPECT_EQ(image.ImageBytes(), static_cast<size_t>(c.stride) * c.height);
    EXPECT_EQ(image.memDC != nullptr, c.bitmapSection);
    EXPECT_EQ(image.bitmap != nullptr, c.bitmapSection);
    EXPECT_EQ(image.header.biSize, 40u);
    EXPECT_EQ(image.header.biWidth, c.width);
    EXPECT_EQ(image.header.biHeight, c.height);
    EXPECT_EQ(image.header.biPlanes, 1);
    EXPECT_EQ(image.header.biBitCount, c.bitCount);
    EXPECT_EQ(image.header.biCompression, 0u);
    // Zero is valid in an uncompressed bitmap header, as the size follows from the other fields.
    EXPECT_EQ(image.header.biSizeImage, 0u);
    // Fresh pixels are zero, padding included, and the whole block is writable.
    std::vector<uint8_t> zeros(image.ImageBytes(), 0);
    EXPECT_EQ(std::memcmp(image.bits, zeros.data(), zeros.size()), 0);
    std::memset(image.bits, 0xA5, image.ImageBytes());
  }
}

TEST(DibImageCreate, ArgumentErrorsKeepThePreviousImage) {
  CDibImage image;
  ASSERT_EQ(image.Create(4, 3, 8), 1);
  // With a stride of 4, offset 5 is memory row 1, column 1. The value marks the old pixels, so
  // that a silent re-creation would show.
  image.bits[5] = 77;
  uint8_t* const bits = image.bits;
  // Zero and negative sizes come first, then depths that are not supported. The last entry needs
  // 2^20 x 3 x 2^12 bytes, about 12.9 billion, which does not fit in 32 bits.
  const int32_t bad[][3] = {{0, 10, 8}, {10, 0, 8}, {-1, 3, 8}, {10, 10, 0}, {10, 10, 12}, {1 << 20, 1 << 12, 24}};
  for (const auto& b : bad) {
    EXPECT_EQ(image.Create(b[0], b[1], b[2]), 0);
    EXPECT_EQ(image.bits, bits);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.bits[5], 77);
  }
}

TEST(DibImageCreate, EightBitImagesCarryTheGrayRamp) {
  CDibImage source, like;
  ASSERT_EQ(source.Create(7, 5, 8), 1);
  // This edits the palette field alone. The source's bitmap table keeps its ramp, and the image
  // made like it starts with a fresh ramp instead of inheriting the edit.
  source.palette[9] = platform::RgbQuad{1, 2, 3, 4};
  ASSERT_EQ(like.CreateLike(&source), 1);
  for (CDibImage* image : {&source, &like}) {
    platform::RgbQuad table[256];
    ASSERT_EQ(image->memDC->GetDIBColorTable(0, 256, table), 256);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      EXPECT_EQ(table[i], (platform::RgbQuad{v, v, v, 0})) << i;
    }
  }
  EXPECT_EQ(like.palette[9], (platform::RgbQuad{9, 9, 9, 0}));
}

TEST(DibImageCreate, CreateLikeCopiesGeometryNotPixels) {
  CDibImage source, copy;
  ASSERT_EQ(source.Create(9, 4, 24), 1);
  std::memset(source.bits, 0x33, source.ImageBytes());
  // The target already holds an image of another size and depth, so CreateLike has to replace it
  // and not just fill an empty object.
  ASSERT_EQ(copy.Create(2, 2, 8), 1);
  ASSERT_EQ(copy.CreateLike(&source), 1);
  EXPECT_EQ(copy.width, 9);
  EXPECT_EQ(copy.height, 4);
  EXPECT_EQ(copy.stride, source.stride);
  EXPECT_EQ(copy.bitCount, 24);
  EXPECT_EQ(std::memcmp(&copy.header, &source.header, sizeof(copy.header)), 0);
  EXPECT_NE(copy.bits, source.bits);
  // The source is filled with 0x33, so a zero here shows that no pixels came across.
  EXPECT_EQ(copy.bits[0], 0);

  CDibImage empty;
  // A null or empty source is refused, and the target keeps the image it had.
  EXPECT_EQ(copy.CreateLike(nullptr), 0);
  EXPECT_EQ(copy.CreateLike(&empty), 0);
  EXPECT_EQ(copy.width, 9);
  // An image can be re-created like itself.
  EXPECT_EQ(copy.CreateLike(&copy), 1);
  // Source and target are one object here, so the geometry must be read before the old image is
  // dropped, or the width would be lost.
  EXPECT_EQ(copy.width, 9);
}

TEST(DibImageCreate, ReleaseReturnsToTheEmptyState) {
  // The two depths cover both kinds of storage: a bitmap section for 8 bits and plain memory for
  // 48.
  for (int bitCount : {8, 48}) {
    CDibImage image;
    ASSERT_EQ(image.Create(6, 6, bitCount), 1);
    image.Release();
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.stride, 0);
    EXPECT_EQ(image.bitCount, 0);
    EXPECT_EQ(image.memDC, nullptr);
    EXPECT_EQ(image.bitmap, nullptr);
    // The header size stays at 40 even when the image is empty; the width goes back to zero.
    EXPECT_EQ(image.header.biSize, 40u);
    EXPECT_EQ(image.header.biWidth, 0);
    EXPECT_EQ(image.palette[200], platform::RgbQuad{});
  }
}

TEST(DibImageCreate, RefusedBitmapSectionFallsBackToPlainMemory) {
  CDibImage image;
  // The next bitmap section request fails once. Creation still succeeds, so code using a 24-bit
  // image cannot take a memory context for granted.
  platform::FailNextDibSectionsForTesting(1);
  ASSERT_EQ(image.Create(10, 3, 24), 1);
  EXPECT_TRUE(image.IsPlainMemory());
  EXPECT_EQ(image.memDC, nullptr);

  // A context that cannot be made leaves the image empty.
  platform::FailNextDeviceContextsForTesting(1);
  // Unlike a bad argument, this failure costs the previous image: the object held a plain-memory
  // image before the call and is empty after it.
  EXPECT_EQ(image.Create(10, 3, 24), 0);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.bitmap, nullptr);
}

TEST(DibImagePalette, ModesChangeTheBitmapTableOrNothing) {
  CDibImage image;
  ASSERT_EQ(image.Create(4, 4, 8), 1);
  // Entries are in blue, green, red order, so these two are a bright and a darker red.
  const platform::RgbQuad red[2] = {{0, 0, 255, 0}, {0, 0, 128, 0}};
  // Two entries go in from index 10, so 10 and 11 change and 12 keeps its ramp value. The change
  // reaches the bitmap's table but not the palette field.
  EXPECT_EQ(image.SetPalette(kPaletteApply, red, 10, 2), 1);
  platform::RgbQuad table[256];
  image.memDC->GetDIBColorTable(0, 256, table);
  EXPECT_EQ(table[10], red[0]);
  EXPECT_EQ(table[11], red[1]);
  EXPECT_EQ(table[12], (platform::RgbQuad{12, 12, 12, 0}));
  EXPECT_EQ(image.palette[10], (platform::RgbQuad{10, 10, 10, 0}));

  // Mode 1 reports success but changes nothing: entry 0 stays black instead of becoming red.
  EXPECT_EQ(image.SetPalette(1, red, 0, 2), 1);
  image.memDC->GetDIBColorTable(0, 256, table);
  EXPECT_EQ(table[0], (platform::RgbQuad{0, 0, 0, 0}));

  // The ramp mode needs no entries, hence the null pointer and zero count. It undoes the reds set
  // above.
  EXPECT_EQ(image.SetPalette(kPaletteGrayRamp, nullptr, 0, 0), 1);
  image.memDC->GetDIBColorTable(0, 256, table);
  EXPECT_EQ(table[10], (platform::RgbQuad{10, 10, 10, 0}));
}

// Records what Run hands the op.
struct OpCall {
  int calls = 0;
  DibRect rect;
  // Starting at -1 keeps a value that was never recorded from passing for an expected 0.
  int32_t dstX = -1, dstRow = -1;
  uint16_t dstBpp = 0, srcBpp = 0;
  int32_t dstStride = 0, srcStride = 0;
  void* param2 = nullptr;
};

int32_t RecordOp(uint8_t*, const uint8_t*, const DibRect* rect, int32_t dstX, int32_t dstRow, uint16_t dstBpp,
                 uint16_t srcBpp, int32_t dstStride, int32_t srcStride, void* param1, void* param2) {
  // param1 is the address of a pointer to the record, as the tests pass &block, and OpBlock gets
  // the record back out of it.
  OpCall* call = OpBlock<OpCall>(param1);
  call->calls++;
  call->rect = *rect;
  call->dstX = dstX, call->dstRow = dstRow;
  call->dstBpp = dstBpp, call->srcBpp = srcBpp;
  call->dstStride = dstStride, call->srcStride = srcStride;
  call->param2 = param2;
  // An unusual value, so that the tests can tell the operation's own result, passed on by Run,
  // from a plain 1 or 0.
  return 42;
}

// sourceRect, x and y are in displayed coordinates, with row 0 at the top. memoryRect, dstX and
// dstRow are what the operation should see, with row 0 at the bottom. When haveRect is false, Run
// gets a null rectangle, meaning the whole source.
struct RunCase {
  const char* name;
  int32_t dstW, dstH, srcW, srcH;
  bool haveRect;
  DibRect sourceRect;
  int32_t x, y;
  bool runs;
  DibRect memoryRect;
  int32_t dstX, dstRow;
};

TEST(DibImageRun, ClipsAndConvertsToMemoryRows) {
  const RunCase cases[] = {
      {"whole image", 10, 4, 10, 4, false, {}, 0, 0, true, {0, 0, 10, 4}, 0, 0},
      {"top two displayed rows", 10, 4, 10, 4, true, {0, 0, 10, 2}, 0, 0, true, {0, 2, 10, 4}, 0, 2},
      {"placed inside", 10, 4, 10, 4, true, {0, 0, 3, 2}, 5, 1, true, {0, 2, 3, 4}, 5, 1},
      {"destination clips right and bottom", 10, 4, 10, 4, false, {}, 8, 3, true, {0, 3, 2, 4}, 8, 0},
      {"destination clips left and top", 10, 4, 10, 4, false, {}, -3, -1, true, {3, 0, 10, 3}, 0, 1},
      {"source clips", 6, 6, 4, 4, true, {-2, -1, 3, 3}, 0, 0, true, {0, 1, 3, 4}, 2, 2},
      {"left of destination", 10, 4, 10, 4, false, {}, -10, 0, false, {}, 0, 0},
      {"below destination", 10, 4, 10, 4, false, {}, 0, 4, false, {}, 0, 0},
      {"outside source", 10, 4, 10, 4, true, {10, 0, 14, 4}, 0, 0, false, {}, 0, 0},
      {"empty rectangle", 10, 4, 10, 4, true, {3, 1, 3, 2}, 0, 0, false, {}, 0, 0},
  };
  // Take "source clips": {-2, -1, 3, 3} is cut to {0, 0, 3, 3}, which moves the target from (0, 0)
  // to (2, 1). Displayed rows 0 to 2 of a source 4 high are memory rows 1 to 3, so the rectangle
  // is {0, 1, 3, 4}. The three target rows start at 6 - (1 + 3) = 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDibImage dst, src;
    ASSERT_EQ(dst.Create(c.dstW, c.dstH, 24), 1);
    ASSERT_EQ(src.Create(c.srcW, c.srcH, 8), 1);
    OpCall call;
    OpCall* block = &call;
    int marker = 0;
    const int32_t result =
        CDibImage::Run(&dst, RecordOp, &src, c.haveRect ? &c.sourceRect : nullptr, c.x, c.y, &block, &marker);
    EXPECT_EQ(call.calls, c.runs ? 1 : 0);
    EXPECT_EQ(result, c.runs ? 42 : 0);
    // Without a call the record still holds its starting values, so there is nothing more to
    // compare.
    if (!c.runs) continue;
    EXPECT_EQ(call.rect.left, c.memoryRect.left);
    EXPECT_EQ(call.rect.top, c.memoryRect.top);
    EXPECT_EQ(call.rect.right, c.memoryRect.right);
    EXPECT_EQ(call.rect.bottom, c.memoryRect.bottom);
    EXPECT_EQ(call.dstX, c.dstX);
    EXPECT_EQ(call.dstRow, c.dstRow);
    // Pixel sizes are handed over in bytes, not bits: 24 bits give 3 and 8 bits give 1.
    EXPECT_EQ(call.dstBpp, 3);
    EXPECT_EQ(call.srcBpp, 1);
    EXPECT_EQ(call.dstStride, dst.stride);
    EXPECT_EQ(call.srcStride, src.stride);
    // Comparing the address shows that the second parameter reaches the operation unchanged.
    EXPECT_EQ(call.param2, &marker);
  }
}

TEST(DibImageRun, NullOpOrImageRunsNothing) {
  CDibImage image, empty;
  ASSERT_EQ(image.Create(4, 4, 8), 1);
  OpCall call;
  OpCall* block = &call;
  // The image is valid as both source and target, so the missing operation is the sole cause of
  // the 0.
  EXPECT_EQ(CDibImage::Run(&image, nullptr, &image, nullptr, 0, 0, &block, nullptr), 0);
  EXPECT_EQ(CDibImage::Run(&image, RecordOp, &empty, nullptr, 0, 0, &block, nullptr), 0);
  EXPECT_EQ(CDibImage::Run(&empty, RecordOp, &image, nullptr, 0, 0, &block, nullptr), 0);
  EXPECT_EQ(CDibImage::Run(&image, RecordOp, nullptr, nullptr, 0, 0, &block, nullptr), 0);
  EXPECT_EQ(call.calls, 0);
}

// Copies the rectangle's bytes to the destination position, row by row.
int32_t CopyBytesOp(uint8_t* dst, const uint8_t* src, const DibRect* rect, int32_t dstX, int32_t dstRow,
                    uint16_t dstBpp, uint16_t srcBpp, int32_t dstStride, int32_t srcStride, void*, void*) {
  // The rectangle and dstRow are already in memory rows, so source and target both advance upwards
  // on the display. The width is counted in source pixels, which requires both images to have the
  // same depth.
  for (int32_t r = rect->top; r < rect->bottom; ++r)
    std::memcpy(dst + (dstRow + r - rect->top) * dstStride + dstX * dstBpp, src + r * srcStride + rect->left * srcBpp,
                (rect->right - rect->left) * srcBpp);
  return 1;
}

TEST(DibImageRun, DisplayedRectangleLandsAtTheDisplayedPosition) {
  CDibImage src, dst;
  ASSERT_EQ(src.Create(5, 4, 8), 1);
  ASSERT_EQ(dst.Create(5, 4, 8), 1);
  // Each value names its origin: 31 comes from memory row 3, column 1.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) src.Row(r)[c] = static_cast<uint8_t>(10 * r + c);
  // Displayed row 0 is memory row 3: copy displayed rows 0..1, columns 1..2
  // to displayed (3, 2), that is memory rows 0..1.
  const DibRect rect{1, 0, 3, 2};
  ASSERT_EQ(CDibImage::Run(&dst, CopyBytesOp, &src, &rect, 3, 2, nullptr, nullptr), 1);
  // Displayed source row 0 is memory row 3, and displayed target row 2 is memory row 1. So 31 and
  // 32 land in row 1 from column 3, with 21 and 22 below them.
  EXPECT_EQ(dst.Row(1)[3], 31);
  EXPECT_EQ(dst.Row(1)[4], 32);
  EXPECT_EQ(dst.Row(0)[3], 21);
  EXPECT_EQ(dst.Row(0)[4], 22);
  EXPECT_EQ(dst.Row(2)[3], 0);
}

int32_t RecordScaleOp(uint8_t*, const uint8_t*, const DibRect* dstRect, const DibRect* srcRect, uint64_t dstSize,
                      uint64_t srcSize, uint16_t dstBpp, uint16_t srcBpp, int32_t, int32_t, void* param1, void*) {
  // Here param1 is the vector's own address, without the extra pointer level that RecordOp
  // expects.
  auto* out = static_cast<std::vector<int64_t>*>(param1);
  *out = {dstRect->right,
          dstRect->bottom,
          srcRect->right,
          srcRect->bottom,
          static_cast<int64_t>(dstSize),
          static_cast<int64_t>(srcSize),
          dstBpp,
          srcBpp};
  return 7;
}

TEST(DibImageRunScaled, PassesWholeImagesAndRefusesRectanglesOutside) {
  CDibImage dst, src;
  ASSERT_EQ(dst.Create(20, 10, 24), 1);
  ASSERT_EQ(src.Create(8, 6, 8), 1);
  std::vector<int64_t> seen;
  EXPECT_EQ(CDibImage::RunScaled(&dst, RecordScaleOp, &src, nullptr, nullptr, &seen, nullptr), 7);
  // Null rectangles stand for the whole images. Each size packs the width into the low 32 bits and
  // the height into the high 32 bits.
  EXPECT_EQ(seen, (std::vector<int64_t>{20, 10, 8, 6, 20 | (int64_t{10} << 32), 8 | (int64_t{6} << 32), 3, 1}));
  // The right edge, 9, exceeds the source width of 8. Scaling refuses such a rectangle, where Run
  // would clip it.
  const DibRect tooWide{0, 0, 9, 6};
  EXPECT_EQ(CDibImage::RunScaled(&dst, RecordScaleOp, &src, &tooWide, nullptr, &seen, nullptr), 0);
  EXPECT_EQ(CDibImage::RunScaled(&dst, nullptr, &src, nullptr, nullptr, &seen, nullptr), 0);
}

TEST(DibImageBlt, ExpandsGrayPixelsAndRefusesPlainMemory) {
  CDibImage gray, color, deep;
  ASSERT_EQ(gray.Create(3, 2, 8), 1);
  ASSERT_EQ(color.Create(3, 2, 24), 1);
  ASSERT_EQ(deep.Create(3, 2, 48), 1);
  gray.Row(0)[1] = 200;
  gray.Row(1)[2] = 17;
  ASSERT_EQ(color.BltFrom(&gray, nullptr, 0, 0), 1);
  // Column 1 of a 24-bit row is bytes 3 to 5. Gray 200 goes through the gray ramp and so appears
  // in all three channels.
  EXPECT_EQ(color.Row(0)[3], 200);
  EXPECT_EQ(color.Row(0)[4], 200);
  EXPECT_EQ(color.Row(0)[5], 200);
  EXPECT_EQ(color.Row(1)[6], 17);
  EXPECT_EQ(color.Row(1)[8], 17);

  // 48-bit images have no memory context to copy through, so they are refused as source and as
  // target.
  EXPECT_EQ(color.BltFrom(&deep, nullptr, 0, 0), 0);
  EXPECT_EQ(deep.BltFrom(&color, nullptr, 0, 0), 0);
  EXPECT_EQ(color.BltFrom(nullptr, nullptr, 0, 0), 0);
}

class DibImageBmp : public testing::Test {
 protected:
  std::string Path(const char* name) const {
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    return platform::TemporaryDirectory() + "/dib_bmp_" + std::to_string(getpid()) + "_" + name;
  }
  std::vector<uint8_t> Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::LoadWholeFile(path, bytes));
    // The file is removed as soon as it has been read, so a check that fails later leaves nothing
    // behind.
    platform::RemoveFile(path);
    return bytes;
  }
  static uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  }
};

TEST_F(DibImageBmp, EightBitFileCarriesHeaderTableAndRows) {
  CDibImage image;
  ASSERT_EQ(image.Create(2, 2, 8), 1);
  image.Row(0)[0] = 1, image.Row(0)[1] = 2, image.Row(1)[0] = 3, image.Row(1)[1] = 4;
  const platform::RgbQuad custom{9, 8, 7, 0};
  // This mode leaves the palette field alone, so finding entry 5 in the file shows that the table
  // was read from the bitmap.
  image.SetPalette(kPaletteApply, &custom, 5, 1);
  const std::string path = Path("gray.bmp");
  ASSERT_EQ(image.SaveBmp(path.c_str()), 1);
  const auto bytes = Load(path);
  // 14 bytes of file header, 40 of image header and 256 x 4 of table make 1078, where the pixels
  // start. Two rows padded to 4 bytes bring it to 1086.
  ASSERT_EQ(bytes.size(), 1086u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(Le32(bytes, 2), 1086u);
  EXPECT_EQ(Le32(bytes, 6), 0u);
  EXPECT_EQ(Le32(bytes, 10), 1078u);
  EXPECT_EQ(std::memcmp(bytes.data() + 14, &image.header, 40), 0);
  EXPECT_EQ(Le32(bytes, 14 + 40 + 4 * 200), 0x00C8C8C8u);
  // The table as the bitmap holds it, entry 5 included.
  EXPECT_EQ(Le32(bytes, 14 + 40 + 4 * 5), 0x00070809u);
  const uint8_t rows[] = {1, 2, 0, 0, 3, 4, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + 1078, rows, sizeof(rows)), 0);
}

TEST_F(DibImageBmp, ColourFileHasNoTableAndReplacesAnOldFile) {
  CDibImage image;
  ASSERT_EQ(image.Create(2, 2, 24), 1);
  // The padding bytes get values too, so the later comparison covers whole rows.
  for (size_t i = 0; i < image.ImageBytes(); ++i) image.bits[i] = static_cast<uint8_t>(i + 1);
  const std::string path = Path("color.bmp");
  {
    platform::File old;
    ASSERT_TRUE(old.OpenForWrite(path));
    // The old file is longer than the new one, so leftover bytes would show up in the size.
    std::vector<uint8_t> junk(5000, 0xEE);
    ASSERT_TRUE(old.Write(junk.data(), junk.size()));
  }
  ASSERT_EQ(image.SaveBmp(path.c_str()), 1);
  const auto bytes = Load(path);
  // Two pixels of 3 bytes are padded to 8 per row, so 54 bytes of headers and 16 of pixels make
  // 70.
  ASSERT_EQ(bytes.size(), 70u);
  EXPECT_EQ(Le32(bytes, 2), 70u);
  EXPECT_EQ(Le32(bytes, 10), 54u);
  EXPECT_EQ(std::memcmp(bytes.data() + 14, &image.header, 40), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 54, image.bits, 16), 0);
}

TEST_F(DibImageBmp, UnwritablePathFails) {
  CDibImage image;
  ASSERT_EQ(image.Create(2, 2, 24), 1);
  EXPECT_EQ(image.SaveBmp("/nonexistent-dir/x.bmp"), 0);
  EXPECT_EQ(image.SaveBmp(nullptr), 0);
}

}  // namespace
