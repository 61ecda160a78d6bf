// The defect mask through the exports, and the mask images made on first use.
#include <malloc.h>

#include <filesystem>

#include "acquisition_fixture.h"
#include "output/mask_file.h"
#include "output/output_test_support.h"

namespace {

constexpr size_t kBytes8 = size_t{sensor::kWidth} * sensor::kHeight;
// A single 16-bit image of 3856 x 2764 pixels takes 21315968 bytes and so exceeds these 20971520
// bytes on its own.
constexpr size_t kIdleLimit = 20u << 20;
constexpr int32_t kRow = 1000, kColumn = 1001;

using Slot = std::unique_ptr<CDibImage> CZintor::*;
// An image added to the camera has to be listed here too, or the idle checks below will not count
// it.
constexpr Slot kAllImages[] = {&CZintor::image8,     &CZintor::image16,      &CZintor::image24,   &CZintor::image32,
                               &CZintor::image48,    &CZintor::image64,      &CZintor::sharpenSource,
                               &CZintor::displayImage, &CZintor::maskDark8,  &CZintor::maskWhite8,
                               &CZintor::maskDark16, &CZintor::maskWhite16,  &CZintor::hotMap8,   &CZintor::deadMap8,
                               &CZintor::hotMap16,   &CZintor::deadMap16,    &CZintor::defectWork8,
                               &CZintor::defectWork16};

// Goes through the member pointers and dereferences each one, so an image not yet made must still
// be an object, only an empty one.
size_t ImageBytes(CZintor& camera) {
  size_t total = 0;
  for (Slot slot : kAllImages) total += (camera.*slot)->ImageBytes();
  return total;
}

size_t MallocInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  // Large blocks are mapped separately by malloc and appear only in hblkhd; without it,
  // sensor-size images would go unnoticed.
  return info.uordblks + info.hblkhd;
}

// Sanitizers bring their own allocator, so the malloc figures say nothing in such builds. The test
// for __has_feature stands in an #if of its own because compilers without it could not parse the
// expression.
bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Counts bytes, not samples, so the result is a number of pixels only for the 8-bit maps.
size_t NonZero(const CDibImage& image) {
  return image.ImageBytes() - static_cast<size_t>(std::count(image.bits, image.bits + image.ImageBytes(), 0));
}

class Mask : public AcquisitionFixture {
 protected:
  // Light everywhere, and other light at one pixel.
  static void Scene(uint16_t light, uint16_t pixel) {
    // The function captures both values by copy, as the scene goes on using them after this call
    // has returned.
    Sim(0).SetScene(std::make_shared<simcam::FunctionScene>(
        [=](int32_t c, int32_t r, simcam::FilterColour) { return r == kRow && c == kColumn ? pixel : light; }));
  }
  output_test::ScratchFolder folder_;
};

TEST_F(Mask, IdleInstanceHoldsNoSensorSizeImages) {
  // Taken before the camera is opened, so that the difference covers just what the instance itself
  // allocates.
  const size_t before = MallocInUse();
  const int32_t h = OpenWith(64, 48, 24);
  const size_t grown = MallocInUse() - before;
  if (!Sanitized()) {
    EXPECT_LT(grown, kIdleLimit);
  }
  // Adds up the image sizes directly, so this limit is checked under sanitizers as well.
  EXPECT_LT(ImageBytes(Camera(h)), kIdleLimit);
  // Frames without the mask filters make none of them either.
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  EXPECT_LT(ImageBytes(Camera(h)), kIdleLimit);
  // A save writes the initial references without keeping them.
  ASSERT_EQ(Zintor_SaveMaskFile(h, folder_.Path("initial.msk").c_str()), 1);
  EXPECT_LT(ImageBytes(Camera(h)), kIdleLimit);
  const auto file = output_test::ReadBytes(folder_.Path("initial.msk"));
  ASSERT_EQ(file.size(), kMaskFileBytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "QORMEX MASK7200");
  // Behind the header come the 8-bit dark and white references, then the 16-bit ones in the same
  // order, with two bytes to a sample.
  const uint8_t* white8 = file.data() + kMaskHeaderBytes + kBytes8;
  EXPECT_TRUE(std::all_of(file.data() + kMaskHeaderBytes, white8, [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(white8, white8 + kBytes8, [](uint8_t v) { return v == 255; }));
  // Skips the 8-bit white plane and the 16-bit dark plane, which is twice as large.
  const uint8_t* white16 = white8 + kBytes8 + 2 * kBytes8;
  EXPECT_EQ(output_test::Le16(white16), 4095);
  EXPECT_EQ(output_test::Le16(white16 + 2 * kBytes8 - 2), 4095);
}

// References made when the filter turns on hold what they always held at
// initialisation: 8-bit frames stay, 16-bit samples v become v x 16.
TEST_F(Mask, MaskFilterOnCorrectsAgainstTheInitialReferences) {
  for (int32_t bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const int32_t h = OpenWith(64, 48, bits, 100, 100);
    Sim(0).SetScene(std::make_shared<simcam::FunctionScene>(
        [](int32_t c, int32_t r, simcam::FilterColour) { return static_cast<uint16_t>(800 + c + r); }));
    ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
    CZintor& camera = Camera(h);
    const CDibImage& output = bits == 8 ? *camera.image8 : *camera.image16;
    const std::vector<uint8_t> plain = Pixels(output);
    // Frames taken with the filter off have made no references.
    EXPECT_TRUE(camera.maskDark8->Empty() && camera.maskDark16->Empty());
    ASSERT_EQ(Zintor_SetMaskFilter(h, 1), 1);
    ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
    std::vector<uint8_t> expected = plain;
    if (bits == 16)
      for (size_t i = 0; i < expected.size(); i += 2) {
        // With dark 0 and white 4095 a sample is scaled by 4096 / 4095 and cut: 1000 stays 1000
        // and becomes 16000. Only 4095 would grow to 4096; the cap holds it at 4095, which gives
        // 65520.
        const uint32_t v = std::min<uint32_t>(output_test::Le16(&plain[i]) * 4096u / 4095u, 4095u) * 16u;
        expected[i] = static_cast<uint8_t>(v), expected[i + 1] = static_cast<uint8_t>(v >> 8);
      }
    EXPECT_EQ(Pixels(output), expected);
    // Just the references of the frame's own depth are made.
    EXPECT_EQ(camera.maskWhite8->Empty(), bits == 16);
    EXPECT_EQ(camera.maskWhite16->Empty(), bits == 8);
    EXPECT_TRUE(camera.hotMap8->Empty() && camera.hotMap16->Empty());
    Release(h);
  }
}

// A white reference taken from a full frame marks its one dark pixel in the
// dead map; maps made later (the dot filter turned on, in this instance or
// after loading the saved file in another) are derived from it; failed loads
// change nothing.
TEST_F(Mask, TakenReferenceRoundTripsAndDerivesMapsMadeLater) {
  // A reference is taken only from a full-size frame. At this size the image's rows and columns
  // are also those of the sensor, so the pixel can be looked up directly.
  const int32_t h = OpenWith(sensor::kWidth, sensor::kHeight, 8);
  // The one pixel gets half the light of its surroundings, which is enough to count as dead.
  Scene(1600, 800);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  CZintor& camera = Camera(h);
  // Kind 1 takes the white reference and kind 0 the dark one.
  ASSERT_EQ(Zintor_UpdateMaskData(h, 1), 1);
  EXPECT_EQ(Pixels(*camera.maskWhite8), Pixels(*camera.image8));
  EXPECT_TRUE(camera.maskWhite16->Empty());
  EXPECT_TRUE(camera.deadMap8->Empty());
  ASSERT_EQ(Zintor_SetDotFilter(h, 1), 1);
  // The map is made while a frame is processed, so a snapshot has to follow the setting.
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  ASSERT_FALSE(camera.deadMap8->Empty());
  EXPECT_EQ(NonZero(*camera.deadMap8), 1u);
  EXPECT_EQ(camera.deadMap8->Row(kRow)[kColumn], 1);
  EXPECT_EQ(NonZero(*camera.hotMap8), 0u);

  const std::string saved = folder_.Path("taken.msk");
  ASSERT_EQ(Zintor_SaveMaskFile(h, saved.c_str()), 1);
  const auto bytes = output_test::ReadBytes(saved);
  ASSERT_EQ(bytes.size(), kMaskFileBytes);
  // The white reference is the second 8-bit plane, one plane behind the header.
  EXPECT_TRUE(std::equal(bytes.begin() + kMaskHeaderBytes + kBytes8, bytes.begin() + kMaskHeaderBytes + 2 * kBytes8,
                         camera.maskWhite8->bits));

  // The first instance stays open, since its map is compared with this one's at the end.
  const int32_t other = OpenWith(64, 48, 8);
  auto damaged = bytes;
  // The name and its closing zero fill the first 16 bytes, and the width follows with its low byte
  // first: 0x0F10 is 3856, so this makes it 0x0F0F.
  damaged[16] = 0x0F;  // width 3855
  output_test::WriteBytes(folder_.Path("damaged.msk"), damaged);
  // Complete but for the last byte, so the content is right and only the length is wrong.
  output_test::WriteBytes(folder_.Path("short.msk"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  for (const char* name : {"damaged.msk", "short.msk", "missing.msk"}) {
    EXPECT_EQ(Zintor_LoadMaskFile(other, folder_.Path(name).c_str()), 0) << name;
    EXPECT_EQ(Errors(other), std::vector<int32_t>{ZINTOR_ERR_MASK_FILE}) << name;
    EXPECT_TRUE(Camera(other).maskWhite8->Empty()) << name;
  }
  const auto wide = [](const std::string& path) { return std::vector<ZintorWChar>(path.begin(), path.end() + 1); };
  ASSERT_EQ(Zintor_LoadMaskFileW(other, wide(saved).data()), 1);
  ASSERT_EQ(Zintor_SaveMaskFileW(other, wide(folder_.Path("again.msk")).data()), 1);
  // Loading and saving again gives the same bytes, so no plane or header field is lost on the way.
  EXPECT_EQ(output_test::ReadBytes(folder_.Path("again.msk")), bytes);
  // The other instance's frames are not the full sensor: the map is made
  // and derived all the same.
  ASSERT_EQ(Zintor_SetDotFilter(other, 1), 1);
  ASSERT_EQ(Zintor_SnapShot(other, nullptr, 0, 0), 1);
  EXPECT_EQ(Pixels(*Camera(other).deadMap8), Pixels(*camera.deadMap8));
}

TEST_F(Mask, UpdateTakesOnlyFullFramesOfAKnownKind) {
  const int32_t h = OpenWith(sensor::kWidth / 2, sensor::kHeight / 2, 8);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  // The call still reports success, so a caller cannot tell from the result that no reference was
  // taken.
  EXPECT_EQ(Zintor_UpdateMaskData(h, 0), 1);  // another size: nothing taken
  EXPECT_TRUE(Camera(h).maskDark8->Empty());
  Release(h);
  const int32_t full = OpenWith(sensor::kWidth, sensor::kHeight, 16);
  ASSERT_EQ(Zintor_SnapShot(full, nullptr, 0, 0), 1);
  // The frame is full size here, so it is the unknown kind alone that is refused.
  EXPECT_EQ(Zintor_UpdateMaskData(full, 2), 0);
  EXPECT_EQ(Errors(full), std::vector<int32_t>{ZINTOR_ERR_FILE});
  EXPECT_TRUE(Camera(full).maskWhite16->Empty());
  EXPECT_EQ(Zintor_UpdateMaskData(full, 0), 1);
  EXPECT_EQ(Pixels(*Camera(full).maskDark16), Pixels(*Camera(full).image16));
  // A 16-bit frame fills the 16-bit reference and leaves the 8-bit one unmade.
  EXPECT_TRUE(Camera(full).maskDark8->Empty());
}

}  // namespace
