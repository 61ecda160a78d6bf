/*
 * Tests mask files and defect maps on eight sensor-size images that each test gets afresh. Hot
 * maps follow from the dark references and dead maps from the white ones, at 8 and 16 bits. A save
 * writes the four references only; a load fills them and derives the maps again. Snapshot reduces
 * all eight images to one number, which lets the tests show that a refused call changed nothing.
 */
#include "output/mask_file.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>

#include "output/defect_map.h"
#include "output/output_test_support.h"
#include "output/pixel_rows.h"

namespace {

using output_test::ReadBytes;

// The camera's eight sensor-size images with their initial contents.
class MaskImagesFixture : public output_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // This order puts the 8-bit images first, so i < 4 selects the depth; MaskImages below takes
    // them in another order.
    CDibImage* all[] = {&dark8_, &white8_, &hot8_, &dead8_, &dark16_, &white16_, &hot16_, &dead16_};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(all[i]->Create(kMaskWidth, kMaskHeight, i < 4 ? 8 : 16), 1);
    // White references start at full scale, 255 and 4095 for 12-bit samples, so a fresh fixture
    // has no white pixel under the dead threshold.
    std::memset(white8_.bits, 255, white8_.ImageBytes());
    FillWords(white16_, 4095);
    images_ = MaskImages{&dark8_, &white8_, &dark16_, &white16_, &hot8_, &dead8_, &hot16_, &dead16_};
  }
  static void FillWords(CDibImage& image, uint16_t v) {
    for (size_t i = 0; i < image.ImageBytes(); i += 2) output::PutWord(image.bits + i, v);
  }
  static uint16_t WordAt(const CDibImage& image, int32_t r, int32_t c) { return output::Word(image.Row(r) + 2 * c); }
  // A fingerprint of every byte of all eight images, to see that a call
  // changed nothing.
  uint64_t Snapshot() const {
    uint64_t h = 0;
    // Both image sizes divide by 8, so the words cover every byte. Xor, an odd multiplier and an
    // addition can be undone modulo 2^64, so a change confined to one word always changes the
    // result.
    for (const CDibImage* im : {&dark8_, &white8_, &dark16_, &white16_, &hot8_, &dead8_, &hot16_, &dead16_})
      for (size_t i = 0; i < im->ImageBytes(); i += 8) {
        uint64_t w;
        std::memcpy(&w, im->bits + i, 8);
        h = (h ^ w) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
      }
    return h;
  }
  void Randomise() {
    output_test::FillPattern(dark8_, 1);
    output_test::FillPattern(white8_, 2);
    output_test::FillPattern(dark16_, 3);
    output_test::FillPattern(white16_, 4);
  }

  CDibImage dark8_, white8_, dark16_, white16_, hot8_, dead8_, hot16_, dead16_;
  MaskImages images_;
};

using MaskFile = MaskImagesFixture;
using DefectMap = MaskImagesFixture;

TEST_F(MaskFile, SaveAndLoadRoundTrip) {
  Randomise();
  const std::string path = Path("m.msk");
  ASSERT_EQ(SaveMaskFile(path.c_str(), images_), 1);
  const auto bytes = ReadBytes(path);
  // The header takes 16 + 6 * 4 = 40 bytes, then come two 8-bit planes of 10657984 bytes and two
  // 16-bit planes of 21315968. white16_ is last, at 40 + 2 * 10657984 + 21315968 = 42631976.
  ASSERT_EQ(bytes.size(), 63'947'944u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "QORMEX MASK7200\0", 16));
  const uint32_t header[] = {3856, 2764, 10'657'984, 10'657'984, 21'315'968, 21'315'968};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(output_test::Le32(bytes, 16 + 4 * i), header[i]);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 42'631'976, white16_.bits, 16));

  // Expected maps: derived from the saved references.
  for (int32_t depth : {0, 1})
    for (int32_t kind : {0, 1}) ASSERT_EQ(DeriveDefectMap(images_, depth, kind), 1);
  const auto expected = Snapshot();
  // Clears references and maps, so the match below can only come from the load. Map borders are 0
  // on both sides, as deriving leaves them alone.
  for (CDibImage* im : {&dark8_, &white8_, &dark16_, &white16_, &hot8_, &dead8_, &hot16_, &dead16_})
    std::memset(im->bits, 0, im->ImageBytes());
  ASSERT_EQ(LoadMaskFile(path.c_str(), images_), 1);
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(MaskFile, OnlyAWholeValidFileChangesAnything) {
  Randomise();
  const std::string good = Path("good.msk");
  ASSERT_EQ(SaveMaskFile(good.c_str(), images_), 1);
  FillWords(white16_, 4095);  // what a load must not bring back partly
  const auto before = Snapshot();

  // Each case damages the file in place and repairs it afterwards.
  const auto patch = [&good](size_t at, char value) {
    // Opening for both reading and writing keeps the content; output alone would truncate the
    // file.
    std::fstream f(good, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(value);
  };
  const auto resize = [&good](uintmax_t size) { std::filesystem::resize_file(good, size); };
  struct Case {
    const char* name;
    std::function<void()> damage, repair;
  };
  // Width 3856 is 0x0F10, so 0x0F in its low byte gives 3855; the plane size 10657984 ends in
  // 0xC0. The cut to 1040 bytes comes last because its pixels cannot be restored.
  const Case cases[] = {
      {"width 3855", [&] { patch(16, 0x0F); }, [&] { patch(16, 0x10); }},
      {"magic", [&] { patch(3, 'm'); }, [&] { patch(3, 'M'); }},
      {"size field", [&] { patch(24, 0x00); }, [&] { patch(24, static_cast<char>(0xC0)); }},
      {"short by one byte", [&] { resize(kMaskFileBytes - 1); }, [&] { resize(kMaskFileBytes); }},
      {"one byte too long", [&] { resize(kMaskFileBytes + 1); }, [&] { resize(kMaskFileBytes); }},
      {"cut after the header", [&] { resize(40 + 1000); }, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    EXPECT_EQ(LoadMaskFile(good.c_str(), images_), 0);
    EXPECT_EQ(Snapshot(), before);
    c.repair();
  }
  EXPECT_EQ(LoadMaskFile(Path("missing.msk").c_str(), images_), 0);
  EXPECT_EQ(LoadMaskFile(folder_.c_str(), images_), 0);
  const std::string fifo = Path("fifo.msk");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer, so the load runs on another thread
  // with a time limit.
  auto load = std::async(std::launch::async, [&] { return LoadMaskFile(fifo.c_str(), images_); });
  ASSERT_EQ(load.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(load.get(), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(MaskFile, FailedSaveKeepsTheOldFile) {
  const std::string path = Path("m.msk");
  output_test::WriteBytes(path, {1, 2, 3});
  // A whole file needs 63947944 bytes, so the limit falls inside the last plane, well past the
  // header.
  const int result = output_test::RunWithFileSizeLimit(50'000'000, [&] { return SaveMaskFile(path.c_str(), images_); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_EQ(SaveMaskFile(Path("missing/m.msk").c_str(), images_), 0);
  CDibImage small;
  ASSERT_EQ(small.Create(1928, 1382, 8), 1);
  MaskImages wrong = images_;
  wrong.maskWhite8 = &small;
  EXPECT_EQ(SaveMaskFile(path.c_str(), wrong), 0);
  EXPECT_EQ(LoadMaskFile(path.c_str(), wrong), 0);
}

TEST_F(DefectMap, ThresholdsAreStrictInsideTheBorder) {
  // Dark pixels are marked above 192 and white ones below 64; at 16 bits the limits are 16 times
  // as high, 3072 and 1024. Equal values are not marked. The two outermost rows and columns are
  // skipped, leaving rows 2 to 2761 and columns 2 to 3853.
  dark8_.Row(2)[2] = 193;
  dark8_.Row(2)[3] = 192;
  dark8_.Row(1)[10] = 255;     // border row
  dark8_.Row(100)[3854] = 255;  // border column
  dark8_.Row(2761)[3853] = 255;  // last interior pixel
  ASSERT_EQ(DeriveDefectMap(images_, kMaskDepth8, kMaskDark), 1);
  EXPECT_EQ(hot8_.Row(2)[2], 1);
  EXPECT_EQ(hot8_.Row(2)[3], 0);
  EXPECT_EQ(hot8_.Row(1)[10], 0);
  EXPECT_EQ(hot8_.Row(100)[3854], 0);
  EXPECT_EQ(hot8_.Row(2761)[3853], 1);

  output::PutWord(white16_.Row(5) + 2 * 5, 1023);
  output::PutWord(white16_.Row(5) + 2 * 6, 1024);
  output::PutWord(dark16_.Row(7) + 2 * 7, 3073);
  output::PutWord(dark16_.Row(7) + 2 * 8, 3072);
  white8_.Row(9)[9] = 63;
  white8_.Row(9)[10] = 64;
  for (int32_t depth : {0, 1})
    for (int32_t kind : {0, 1}) ASSERT_EQ(DeriveDefectMap(images_, depth, kind), 1);
  EXPECT_EQ(WordAt(dead16_, 5, 5), 1);
  EXPECT_EQ(WordAt(dead16_, 5, 6), 0);
  EXPECT_EQ(WordAt(hot16_, 7, 7), 1);
  EXPECT_EQ(WordAt(hot16_, 7, 8), 0);
  EXPECT_EQ(dead8_.Row(9)[9], 1);
  EXPECT_EQ(dead8_.Row(9)[10], 0);

  // The border keeps what it had.
  hot8_.Row(0)[0] = 7;
  ASSERT_EQ(DeriveDefectMap(images_, kMaskDepth8, kMaskDark), 1);
  EXPECT_EQ(hot8_.Row(0)[0], 7);
  for (auto [depth, kind] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}})
    EXPECT_EQ(DeriveDefectMap(images_, depth, kind), 0);
}

TEST_F(DefectMap, UpdateTakesASensorSizeFrameAsReference) {
  CDibImage frame;
  ASSERT_EQ(frame.Create(kMaskWidth, kMaskHeight, 8), 1);
  std::memset(frame.bits, 100, frame.ImageBytes());
  frame.Row(500)[700] = 50;
  ASSERT_EQ(UpdateMaskData(frame, kMaskWhite, images_), 1);
  EXPECT_EQ(0, std::memcmp(white8_.bits, frame.bits, frame.ImageBytes()));
  size_t marked = 0;
  // Marks are 1, so the sum counts them: only the 50 is below 64, the 100s are not.
  for (size_t i = 0; i < dead8_.ImageBytes(); ++i) marked += dead8_.bits[i];
  EXPECT_EQ(marked, 1u);
  EXPECT_EQ(dead8_.Row(500)[700], 1);

  // Another kind copies nothing, fails, and re-derives the dead map.
  const auto before = Snapshot();
  // Erases the mark, so that the unchanged fingerprint proves the failing call derived the map
  // again.
  dead8_.Row(500)[700] = 0;
  EXPECT_EQ(UpdateMaskData(frame, 2, images_), 0);
  EXPECT_EQ(Snapshot(), before);

  // A 16-bit frame goes to the 16-bit dark reference and the hot map.
  CDibImage frame16;
  ASSERT_EQ(frame16.Create(kMaskWidth, kMaskHeight, 16), 1);
  output::PutWord(frame16.Row(3) + 2 * 4, 4000);
  ASSERT_EQ(UpdateMaskData(frame16, kMaskDark, images_), 1);
  EXPECT_EQ(0, std::memcmp(dark16_.bits, frame16.bits, frame16.ImageBytes()));
  EXPECT_EQ(WordAt(hot16_, 3, 4), 1);
}

TEST_F(DefectMap, UpdateWithAnotherFrameSizeChangesNoReference) {
  CDibImage half;
  ASSERT_EQ(half.Create(1928, 1382, 8), 1);
  std::memset(half.bits, 9, half.ImageBytes());
  const auto before = Snapshot();
  // A frame of half the size is ignored, yet the result is 1, so 1 does not mean that a reference
  // was replaced. The size counts before the kind: 5 also gives 1 here, while kind 2 with a
  // fitting frame gives 0.
  EXPECT_EQ(UpdateMaskData(half, kMaskDark, images_), 1);
  EXPECT_EQ(UpdateMaskData(half, 5, images_), 1);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
