// Files of every type and depth decoded with the libraries' own readers and
// compared with the source pixels after the documented bit cuts.
#include <cstddef>

#include "output/image_writer.h"
#include "output/jpeg_writer.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"
#include "output/pixel_rows.h"
#include "output/image_decoders.h"
#include "output/output_test_support.h"

namespace {

using output_test::DecodedImage;
using output_test::DecodeJpeg;
using output_test::DecodePng;
using output_test::DecodeTiff;
using output_test::ExpectedBgr8;
using output_test::Le16;

// TempFolder already derives from testing::Test, so the depth parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ImageDecode : public output_test::TempFolder, public testing::WithParamInterface<int> {};

TEST_P(ImageDecode, JpegGrayOrColourAtEachQuality) {
  const int depth = GetParam();
  CDibImage image;
  ASSERT_EQ(image.Create(37, 21, depth), 1);
  // Smooth content, so even quality 20 stays close.
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.stride / 2; ++c) {
      // Walks the row in 2-byte words, padding included. With 8-bit samples both bytes get v;
      // otherwise v is a 12-bit sample stored low byte first.
      uint8_t* p = image.Row(r) + 2 * c;
      // The 12-bit slope is 16 times the 8-bit one, so both look alike once the low four bits go.
      // No value reaches the mask: the widest case, 64-bit, peaks at 20 * 64 + 147 * 16 = 3632. A
      // wrap would put a hard edge into the picture, which JPEG blurs.
      const int v = depth == 8 || depth == 24 || depth == 32 ? (r * 4 + c) & 0xFF : (r * 64 + c * 16) & 0x0FFF;
      if (depth == 8 || depth == 24 || depth == 32) p[0] = p[1] = static_cast<uint8_t>(v);
      else p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
    }
  const bool gray = depth == 8 || depth == 16;
  for (int32_t type : {kImageFileJpegFine, kImageFileJpegNormal, kImageFileJpegSmall}) {
    SCOPED_TRACE(type);
    const std::string path = Path("i.jpg");
    ASSERT_EQ(SaveImageFile(image, path.c_str(), type), 1);
    DecodedImage d;
    ASSERT_TRUE(DecodeJpeg(path, &d));
    EXPECT_EQ(d.width, 37);
    EXPECT_EQ(d.height, 21);
    EXPECT_EQ(d.components, gray ? 1 : 3);
    EXPECT_TRUE(d.progressive);
    const int tolerance = type == kImageFileJpegFine ? 4 : 40;
    int worst = 0;
    for (int r = 0; r < d.height; ++r)
      for (int c = 0; c < d.width; ++c) {
        uint8_t bgr[3];
        ExpectedBgr8(image, r, c, bgr);  // first scanline = first sensor row
        // The decoder delivers R, G, B while the reference is B, G, R, hence 2 - k; gray has one
        // component and takes bgr[0].
        for (int k = 0; k < d.components; ++k)
          worst = std::max(worst, std::abs(d.At(r, c, k) - (gray ? bgr[0] : bgr[2 - k])));
      }
    EXPECT_LE(worst, tolerance);
  }
}

TEST_P(ImageDecode, PngAndTiffSamplesExact) {
  const int depth = GetParam();
  CDibImage image;
  ASSERT_EQ(image.Create(13, 7, depth), 1);
  output_test::FillPattern(image, depth);
  ASSERT_EQ(SaveImageFile(image, Path("i.png").c_str(), kImageFilePng), 1);
  ASSERT_EQ(SaveImageFile(image, Path("i.tif").c_str(), kImageFileTiff), 1);
  DecodedImage png, tif;
  // Both start at values the checks below reject, so the checks pass only on what DecodePng
  // stored.
  int colourType = -1;
  bool extraChunks = true;
  ASSERT_TRUE(DecodePng(Path("i.png"), &png, &colourType, &extraChunks));
  uint16_t photometric = 0;
  uint32_t strips = 0;
  uint64_t stripBytes = 0;
  ASSERT_TRUE(DecodeTiff(Path("i.tif"), &tif, &photometric, &strips, &stripBytes));
  const int channels = depth == 8 || depth == 16 ? 1 : (depth == 24 || depth == 48 ? 3 : 4);
  const int sampleBits = depth == 8 || depth == 24 || depth == 32 ? 8 : 16;
  // Indexed by channels - 1; no depth gives two channels, so the second slot only fills the gap.
  const int pngTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  EXPECT_EQ(colourType, pngTypes[channels - 1]);
  EXPECT_FALSE(extraChunks);
  EXPECT_EQ(photometric, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  EXPECT_EQ(strips, 1u);
  // Packed rows without padding or compression: 13 x 7 at 24 bits is 273 bytes, while the bitmap's
  // 40-byte rows would give 280.
  EXPECT_EQ(stripBytes, 13u * 7 * channels * sampleBits / 8);
  for (const DecodedImage* d : {&png, &tif}) {
    ASSERT_EQ(d->width, 13);
    ASSERT_EQ(d->height, 7);
    ASSERT_EQ(d->components, channels);
    ASSERT_EQ(d->depth, sampleBits);
  }
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 13; ++c) {
      const uint8_t* p = image.Row(r) + c * image.BytesPerPixel();
      for (int k = 0; k < channels; ++k) {
        // Source channel k in R, G, B[, X] order.
        const int source = k < 3 && channels > 1 ? 2 - k : k;
        // 12-bit samples are moved to the top of the 16-bit range, so 0x0123 must be read back as
        // 0x1230.
        uint16_t v = sampleBits == 8 ? p[source] : static_cast<uint16_t>(Le16(p + 2 * source) << 4);
        uint16_t pngV = v, tifV = v;
        // The fourth channel differs by format: from 32-bit images PNG gets 255 minus the X byte
        // and TIFF gets 0, while 64-bit images give 0xFFFF in both, whatever their fourth word
        // holds.
        if (k == 3) {
          pngV = depth == 32 ? static_cast<uint16_t>(255 - p[3]) : 0xFFFF;
          tifV = depth == 32 ? 0 : 0xFFFF;
        }
        ASSERT_EQ(png.At(r, c, k), pngV) << r << "," << c << "," << k;
        ASSERT_EQ(tif.At(r, c, k), tifV) << r << "," << c << "," << k;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, ImageDecode, testing::ValuesIn(output_test::kAllDepths));

class ImageBytes : public output_test::TempFolder {};

// Pinned bytes: 0x0ABC becomes 0xAB in JPEG, AB C0 in PNG, C0 AB in TIFF.
TEST_F(ImageBytes, TwelveBitSampleAndAlpha) {
  CDibImage gray;
  ASSERT_EQ(gray.Create(8, 8, 16), 1);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) output::PutWord(gray.Row(r) + 2 * c, 0x0ABC);
  ASSERT_EQ(SaveImageFile(gray, Path("g.jpg").c_str(), kImageFileJpegFine), 1);
  ASSERT_EQ(SaveImageFile(gray, Path("g.tif").c_str(), kImageFileTiff), 1);
  ASSERT_EQ(SaveImageFile(gray, Path("g.png").c_str(), kImageFilePng), 1);
  DecodedImage jpeg;
  ASSERT_TRUE(DecodeJpeg(Path("g.jpg"), &jpeg));
  EXPECT_NEAR(jpeg.At(3, 3, 0), 0xAB, 1);
  // Uncompressed TIFF strips hold the little-endian words.
  const auto tiff = output_test::ReadBytes(Path("g.tif"));
  // Two neighbouring samples, searched for in the whole file so that the test does not depend on
  // where the strip lies.
  const uint8_t tiffBytes[] = {0xC0, 0xAB, 0xC0, 0xAB};
  EXPECT_NE(std::search(tiff.begin(), tiff.end(), std::begin(tiffBytes), std::end(tiffBytes)), tiff.end());
  DecodedImage png;
  int type = 0;
  bool extra = false;
  ASSERT_TRUE(DecodePng(Path("g.png"), &png, &type, &extra));
  EXPECT_EQ(png.At(0, 0, 0), 0xABC0);  // read high byte first: AB C0

  CDibImage bgrx;
  ASSERT_EQ(bgrx.Create(2, 1, 32), 1);
  // Two B, G, R, X pixels fill the 8-byte row exactly; their X bytes 0 and 7 must become alpha 255
  // and 248.
  const uint8_t pixel[] = {10, 20, 30, 0, 40, 50, 60, 7};
  std::memcpy(bgrx.bits, pixel, sizeof(pixel));
  ASSERT_EQ(SaveImageFile(bgrx, Path("a.png").c_str(), kImageFilePng), 1);
  // DecodePng appends to samples, so without the reset At would still read the gray picture's
  // values from the front.
  png = DecodedImage{};
  ASSERT_TRUE(DecodePng(Path("a.png"), &png, &type, &extra));
  EXPECT_EQ(png.At(0, 0, 3), 255);
  EXPECT_EQ(png.At(0, 1, 3), 248);
  EXPECT_EQ(png.At(0, 0, 0), 30);
}

// The plain PNG entry takes little-endian words and swaps them itself.
TEST_F(ImageBytes, PngFromLittleEndianWords) {
  const uint8_t pixels[] = {0xBC, 0x0A, 0x34, 0x12, 0, 0, 0, 0};  // 2 x 2 samples, stride 4
  // Unlike SaveImageFile with a 16-bit image, this entry does not shift the samples: 0x0ABC is
  // read back as 0x0ABC, not 0xABC0.
  ASSERT_EQ(WritePngFile(Path("w.png").c_str(), pixels, 2, 2, 16), 1);
  DecodedImage png;
  int type;
  bool extra;
  ASSERT_TRUE(DecodePng(Path("w.png"), &png, &type, &extra));
  EXPECT_EQ(png.At(0, 0, 0), 0x0ABC);
  EXPECT_EQ(png.At(0, 1, 0), 0x1234);
  EXPECT_EQ(png.At(1, 0, 0), 0);
  EXPECT_EQ(WritePngFile(Path("w.png").c_str(), pixels, 2, 2, 12), 0);
  // The encoders' own failures to open print nothing.
  testing::internal::CaptureStderr();
  // The folder is never created, so none of the three writers can open its file.
  EXPECT_EQ(WritePngFile(Path("missing/w.png").c_str(), pixels, 2, 2, 16), 0);
  CDibImage image;
  ASSERT_EQ(image.Create(2, 2, 24), 1);
  EXPECT_EQ(WriteJpegFile(Path("missing/w.jpg").c_str(), image, 70, true), 0);
  EXPECT_EQ(WriteTiffFile(Path("missing/w.tif").c_str(), image), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Rows are packed without the bitmap padding.
TEST_F(ImageBytes, NarrowRowsArePackedInPngAndTiff) {
  CDibImage image;
  ASSERT_EQ(image.Create(482, 345, 8), 1);
  // 482 one-byte pixels leave 2 padding bytes per row; kept in the file they would make 166980
  // bytes instead of 166290.
  ASSERT_EQ(image.stride, 484);
  output_test::FillPattern(image);
  ASSERT_EQ(SaveImageFile(image, Path("n.tif").c_str(), kImageFileTiff), 1);
  ASSERT_EQ(SaveImageFile(image, Path("n.png").c_str(), kImageFilePng), 1);
  DecodedImage tif, png;
  uint16_t photometric;
  uint32_t strips;
  uint64_t stripBytes;
  ASSERT_TRUE(DecodeTiff(Path("n.tif"), &tif, &photometric, &strips, &stripBytes));
  EXPECT_EQ(stripBytes, 482u * 345u);
  int type;
  bool extra;
  ASSERT_TRUE(DecodePng(Path("n.png"), &png, &type, &extra));
  // Row 0 would match even if padding had slipped in; rows 1 and 344 would then be off by 2 and
  // 688 bytes.
  for (int r : {0, 1, 344})
    for (int c : {0, 481}) {
      EXPECT_EQ(tif.At(r, c, 0), image.Row(r)[c]);
      EXPECT_EQ(png.At(r, c, 0), image.Row(r)[c]);
    }
}

}  // namespace
