/*
 * Lists, names and selects simulated cameras whose slots each fixture sets through Slots().
 * Listing numbers the cameras by position, while the name and selection calls take a slot number,
 * so the camera in slot 3 is _02 in the list and _04 by name. Selecting a camera saves the
 * settings of the one selected before and loads its own, which makes the order of selections part
 * of the settings test. Failures leave codes on the instance's error stack, and reading them
 * empties it for the next check.
 */
#include <cstring>
#include <string>

#include "camera_fixture.h"
#include "platform/text_encoding.h"

namespace {

constexpr int kEntry = 256;

// The gap between slots 0 and 3 makes list position and slot number differ.
class TwoCameras : public CameraFixture {
 protected:
  std::vector<int32_t> Slots() const override { return {0, 3}; }
};

class NoCamera : public CameraFixture {
 protected:
  std::vector<int32_t> Slots() const override { return {}; }
};

TEST_F(TwoCameras, ListsPresentCamerasNumberedByPosition) {
  const int32_t h = Open();
  // The filler shows that unused entries are really written, each with a terminator at its start.
  std::vector<char> names(10 * kEntry, 'x');
  ASSERT_EQ(Zintor_EnumDevice(h, names.data()), 2);
  EXPECT_STREQ(&names[0], "Zintor7200KV-NXR_01");
  EXPECT_STREQ(&names[kEntry], "Zintor7200KV-NXR_02");
  for (int i = 2; i < 10; ++i) EXPECT_EQ(names[i * kEntry], '\0') << "entry " << i;

  char name[32];
  // 19 characters and the terminator just fit in 20.
  ASSERT_EQ(Zintor_GetDeviceName(h, 3, name, 20), 1);
  EXPECT_STREQ(name, "Zintor7200KV-NXR_04");
  EXPECT_EQ(std::strlen(name), 19u);
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(TwoCameras, WideListAndNameAreUtf16) {
  const int32_t h = Open();
  std::vector<ZintorWChar> names(10 * kEntry, 0xFFFF);
  ASSERT_EQ(Zintor_EnumDeviceW(h, names.data()), 2);
  char narrow[kEntry];
  // The second entry starts 256 UTF-16 units in, not 256 bytes.
  ASSERT_TRUE(platform::WideToUtf8(&names[kEntry], narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "Zintor7200KV-NXR_02");
  EXPECT_EQ(names[2 * kEntry], 0);
  ZintorWChar wide[20];
  ASSERT_EQ(Zintor_GetDeviceNameW(h, 0, wide, 20), 1);
  ASSERT_TRUE(platform::WideToUtf8(wide, narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "Zintor7200KV-NXR_01");
}

TEST_F(TwoCameras, DeviceNameArgumentErrors) {
  const int32_t h = Open();
  char name[32];
  struct Case {
    int32_t number;
    int32_t length;
    int32_t result;
    int32_t code;
  };
  const Case cases[] = {
      {0, 19, 0, ZINTOR_ERR_ARGUMENT},  // no room for the terminator
      {0, 20, 1, 0},
      {-1, 32, 0, ZINTOR_ERR_ARGUMENT},
      {32, 32, 0, ZINTOR_ERR_ARGUMENT},
      {INT32_MAX, 32, 0, ZINTOR_ERR_ARGUMENT},  // checked before number + 1 is formed
      {INT32_MIN, 32, 0, ZINTOR_ERR_ARGUMENT},
      {1, 32, 0, ZINTOR_ERR_NOT_AVAILABLE},  // in range but absent
      {3, 32, 1, 0},
  };
  ZintorWChar wide[32];
  for (const Case& c : cases) {
    EXPECT_EQ(Zintor_GetDeviceName(h, c.number, name, c.length), c.result) << c.number << "/" << c.length;
    EXPECT_EQ(Zintor_GetDeviceNameW(h, c.number, wide, c.length), c.result) << c.number << "/" << c.length;
    // The narrow and the wide call each leave one code, so a failing case yields two.
    const auto codes = Errors(h);
    if (c.code == 0)
      EXPECT_TRUE(codes.empty());
    else
      EXPECT_EQ(codes, (std::vector<int32_t>{c.code, c.code})) << c.number << "/" << c.length;
  }
}

TEST_F(TwoCameras, EnumerationResetsTheDeviceSlotButKeepsTheCameraNumber) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 3), 1);
  EXPECT_EQ(Camera(h).device->CurrentSlot(), 3);
  std::vector<char> names(10 * kEntry);
  Zintor_EnumDevice(h, names.data());
  EXPECT_EQ(Camera(h).device->CurrentSlot(), 0);
  EXPECT_EQ(Camera(h).deviceNumber.load(), 3);
}

TEST_F(TwoCameras, SelectionRejectsAbsentAndOutOfRangeNumbers) {
  const int32_t h = Open();
  // Unlike the name call, selection gives the same code for out-of-range and absent numbers.
  for (int32_t number : {-1, 32, 1}) {
    EXPECT_EQ(Zintor_SetDeviceNumber(h, number), 0) << number;
    EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_AVAILABLE}) << number;
  }
}

TEST_F(TwoCameras, SelectionReadsTheOptionByte) {
  // Set before the selection, which reads this byte: 2 turns into optionMode 1.
  Sim(3).SetSromByte(0x1EB0, 2);
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 3), 1);
  EXPECT_EQ(Camera(h).device->optionMode, 1);
  Sim(0).SetSromByte(0x1EB0, 7);  // neither 1 nor 2: left alone
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 0), 1);
  EXPECT_EQ(Camera(h).device->optionMode, 0);  // reset by the selection itself
}

TEST_F(TwoCameras, SelectionSavesTheOldCameraAndLoadsTheNewOne) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 0), 1);  // first selection: nothing saved
  ASSERT_EQ(Zintor_SetBrightness(h, 40), 1);
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 3), 1);  // saves camera 0, loads camera 3
  int32_t ok = 0;
  // Nothing has been saved for camera 3 in this test's own registry file, so its brightness is 0,
  // not camera 0's 40.
  EXPECT_EQ(Zintor_GetBrightness(h, &ok), 0);
  ASSERT_EQ(Zintor_SetBrightness(h, -25), 1);
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 0), 1);
  EXPECT_EQ(Zintor_GetBrightness(h, &ok), 40);
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 3), 1);
  EXPECT_EQ(Zintor_GetBrightness(h, &ok), -25);
}

TEST_F(NoCamera, EnumerationWritesTenEmptyEntries) {
  const int32_t h = Open();
  std::vector<char> names(10 * kEntry, 'x');
  EXPECT_EQ(Zintor_EnumDevice(h, names.data()), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i * kEntry], '\0') << "entry " << i;
  char name[32];
  EXPECT_EQ(Zintor_GetDeviceName(h, 0, name, 32), 0);
  // A single code, from the name call: finding no camera is no error for the listing.
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_AVAILABLE});
}

}  // namespace
