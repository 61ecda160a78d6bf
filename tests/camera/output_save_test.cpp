// Still images of the camera's output through the save exports.
#include <filesystem>
#include <future>

#include "acquisition_fixture.h"
#include "output/image_decoders.h"
#include "output/image_writer.h"
#include "output/output_test_support.h"
#include "output/pixel_rows.h"

namespace {

std::vector<ZintorWChar> Wide(const std::string& text) {
  std::vector<ZintorWChar> wide(text.begin(), text.end());
  wide.push_back(0);
  return wide;
}

class SaveImage : public AcquisitionFixture {
 protected:
  // True when another thread can take the frame lock within a second.
  static bool FrameLockFree(CZintor& camera) {
    auto taken = std::async(std::launch::async, [&camera] {
      if (!camera.frameLock.TryEnter()) return false;
      camera.frameLock.Leave();
      return true;
    });
    return taken.wait_for(std::chrono::seconds(1)) == std::future_status::ready && taken.get();
  }

  output_test::ScratchFolder folder_;
};

TEST_F(SaveImage, UnknownTypesCreateNoFile) {
  const int32_t h = OpenWith(40, 30, 24);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  for (int32_t type : {7, -1}) {
    EXPECT_EQ(Zintor_SaveImage(h, folder_.Path("t").c_str(), type), 0) << type;
    EXPECT_EQ(Zintor_SaveImageW(h, Wide(folder_.Path("t")).data(), type), 0) << type;
  }
  EXPECT_TRUE(folder_.Entries().empty());
  EXPECT_TRUE(Errors(h).empty());  // a writer's refusal pushes nothing
}

// The narrow save wants a processed frame; the wide one saves what the
// output image holds, also after Close cleared the frame flag.
TEST_F(SaveImage, BeforeTheFirstFrameOnlyTheWideSaveWrites) {
  const int32_t h = OpenWith(40, 30, 8);
  const std::string raw = folder_.Path("a.raw");
  EXPECT_EQ(Zintor_SaveImage(h, raw.c_str(), kImageFileRaw), 0);
  EXPECT_EQ(Zintor_SaveImageW(h, Wide(raw).data(), kImageFileRaw), 0);  // no output image yet
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_NOT_READY, ZINTOR_ERR_NOT_READY}));
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  ASSERT_EQ(Zintor_Close(h), 1);
  EXPECT_EQ(Zintor_SaveImage(h, raw.c_str(), kImageFileRaw), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
  EXPECT_FALSE(std::filesystem::exists(raw));
  ASSERT_EQ(Zintor_SaveImageW(h, Wide(raw).data(), kImageFileRaw), 1);
  EXPECT_EQ(output_test::ReadBytes(raw), Pixels(*Camera(h).image8));
}

// The output image of the colour mode is saved, first sensor row first in
// RAW files and last first in BMP files.
TEST_F(SaveImage, OutputImageOfTheColourModeInRawAndBmp) {
  const int32_t h = OpenWith(41, 30, 24);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  const CDibImage& output = *Camera(h).image24;
  ASSERT_EQ(Zintor_SaveImage(h, folder_.Path("o.raw").c_str(), kImageFileRaw), 1);
  EXPECT_EQ(output_test::ReadBytes(folder_.Path("o.raw")), Pixels(output));
  ASSERT_EQ(Zintor_SaveImage(h, folder_.Path("o.bmp").c_str(), kImageFileBmp), 1);
  const auto bmp = output_test::ReadBytes(folder_.Path("o.bmp"));
  const auto bottomUp = BottomUp(output);
  ASSERT_EQ(bmp.size(), 54 + bottomUp.size());
  EXPECT_TRUE(std::equal(bottomUp.begin(), bottomUp.end(), bmp.begin() + 54));
}

// A twelve-bit sample 0x0ABC of a 16-bit output: 0xAB in JPEG, AB C0 in PNG,
// C0 AB in TIFF.
TEST_F(SaveImage, TwelveBitSamplesAsTheFormatsStoreThem) {
  const int32_t h = OpenWith(16, 8, 16);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  CZintor& camera = Camera(h);
  {
    platform::CriticalSectionGuard frame(camera.frameLock);
    const CDibImage& image = *camera.image16;
    for (int32_t r = 0; r < image.height; ++r)
      for (int32_t c = 0; c < image.width; ++c) output::PutWord(image.Row(r) + 2 * c, 0x0ABC);
  }
  ASSERT_EQ(Zintor_SaveImage(h, folder_.Path("g.jpg").c_str(), kImageFileJpegFine), 1);
  ASSERT_EQ(Zintor_SaveImage(h, folder_.Path("g.png").c_str(), kImageFilePng), 1);
  ASSERT_EQ(Zintor_SaveImageW(h, Wide(folder_.Path("g.tif")).data(), kImageFileTiff), 1);
  output_test::DecodedImage jpeg, png, tif;
  ASSERT_TRUE(output_test::DecodeJpeg(folder_.Path("g.jpg"), &jpeg));
  EXPECT_EQ(jpeg.components, 1);
  EXPECT_NEAR(jpeg.At(3, 3, 0), 0xAB, 1);
  int colourType = -1;
  bool extra = true;
  ASSERT_TRUE(output_test::DecodePng(folder_.Path("g.png"), &png, &colourType, &extra));
  EXPECT_EQ(png.At(0, 0, 0), 0xABC0);
  uint16_t photometric = 0;
  uint32_t strips = 0;
  uint64_t stripBytes = 0;
  ASSERT_TRUE(output_test::DecodeTiff(folder_.Path("g.tif"), &tif, &photometric, &strips, &stripBytes));
  EXPECT_EQ(tif.At(7, 15, 0), 0xABC0);  // stored little-endian: C0 AB
}

// Paths of up to 1023 bytes convert; longer ones fail with code 1 and leave
// the frame lock free.
TEST_F(SaveImage, WidePathOfTheBufferSize) {
  const int32_t h = OpenWith(8, 8, 8);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  std::string folder = folder_.Folder();
  // Folder names short enough for the file system; the file name ends up
  // between 48 and 149 bytes.
  while (folder.size() < 1023 - 150) {
    folder += "/" + std::string(100, 'd');
    std::filesystem::create_directory(folder);
  }
  const std::string name = "/" + std::string(1023 - folder.size() - 1, 'f');
  const std::string fits = folder + name;
  ASSERT_EQ(fits.size(), 1023u);
  ASSERT_EQ(Zintor_SaveImageW(h, Wide(fits).data(), kImageFileRaw), 1);
  EXPECT_TRUE(std::filesystem::exists(fits));
  EXPECT_EQ(Zintor_SaveImageW(h, Wide(fits + "g").data(), kImageFileRaw), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
  EXPECT_TRUE(FrameLockFree(Camera(h)));
  EXPECT_EQ(Zintor_SaveImageW(h, nullptr, kImageFileRaw), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
}

}  // namespace
