/*
 * Follows a camera object from initialisation to release: which stored settings it loads, what it
 * programs into the sensor, and what it leaves in the settings store. Tests prepare the store with
 * StoreDword before opening, as initialisation is when the values are read. Results are then
 * checked in the object, in the simulated sensor's registers and write log, or in the store
 * itself. The last test covers an object that could not be set up and must leave the store alone.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "camera_fixture.h"
#include "image/dib_image.h"
#include "platform/settings_store.h"
#include "settings/registry_layout.h"
#include "simcam/packet_log.h"

namespace {

using Lifecycle = CameraFixture;

// Names device numbers 0 and 3, so that a test can work with a camera other than the first.
class ThreeSlots : public CameraFixture {
 protected:
  std::vector<int32_t> Slots() const override { return {0, 3}; }
};

// A failed ASSERT marks the test as failed but returns only from this function, not from the test
// that called it.
void StoreDword(const std::string& path, const char* name, int32_t value) {
  auto key = platform::SettingsKey::Create(path);
  ASSERT_TRUE(key.has_value());
  ASSERT_TRUE(key->WriteDword(name, value));
}

int32_t StoredDword(const std::string& path, const char* name) {
  // Stays in place when the key cannot be opened, so a missing key is not mistaken for a stored 0.
  int32_t value = -12345;
  if (auto key = platform::SettingsKey::Open(path)) key->ReadDword(name, value);
  return value;
}

TEST_F(Lifecycle, FirstRunLoadsDefaultsAndProgramsTheSensor) {
  Sim(0).ClearLog();
  const int32_t h = Open();
  CZintor& camera = Camera(h);
  const settings::CameraSettings s = camera.Settings();
  EXPECT_EQ(s.format.colorMode, 2);  // defaults written with the first tree
  EXPECT_EQ(s.format.waitTime, 1);
  EXPECT_EQ(s.format.halfClock, 2);
  EXPECT_EQ(s.image.bayerMode, 3);
  EXPECT_EQ(s.image.gamma, 100);
  EXPECT_EQ(s.analog.globalGain, 64);
  EXPECT_EQ(s.analog.exposureLines, 2600);
  EXPECT_EQ(camera.previewRect.width, 3856);
  EXPECT_EQ(Sim(0).SensorRegister(0x3012), 2600);
  EXPECT_EQ(Sim(0).SensorRegister(0x305E), 0x1100 | 64);
  // The sensor-size mask images come on first use, with their initial content.
  EXPECT_TRUE(camera.maskWhite8->Empty());
  {
    // The images are made with maskLock held; the block gives it back before the contents are
    // checked.
    platform::CriticalSectionGuard mask(camera.maskLock);
    ASSERT_TRUE(camera.EnsureMaskImages(CZintor::kMaskReferences8 | CZintor::kMaskReferences16 | CZintor::kMaskMaps16));
  }
  EXPECT_EQ(camera.maskWhite8->bits[12345], 255);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(camera.maskWhite16->bits)[54321], 4095);
  EXPECT_EQ(camera.hotMap16->bits[99], 0);
  // The defaults reach the store while the camera is still open, without waiting for the release.
  EXPECT_EQ(StoredDword(settings::CameraKeyPath(0), "Color"), 2);
}

TEST_F(Lifecycle, AnalogSettingsAreAppliedInOrder) {
  StoreDword(settings::CameraKeyPath(0), "Color", 2);  // an existing tree: no defaults written
  const std::string gain = settings::CameraKeyPath(0) + "\\Gain";
  // Five different gains, so that a value sent to the wrong register or in the wrong order shows
  // up.
  StoreDword(gain, "Global", 40);
  StoreDword(gain, "ColorG1", 41);
  StoreDword(gain, "ColorR", 42);
  StoreDword(gain, "ColorB", 43);
  StoreDword(gain, "ColorG2", 44);
  StoreDword(gain, "Exposure", 1234);
  StoreDword(gain, "V_Mirror", 1);
  StoreDword(gain, "H_Mirror", 0);
  Sim(0).ClearLog();
  const int32_t h = Open();
  const auto writes = simcam::SensorWrites(Sim(0).Log());
  // The last writes of initialisation: gains, exposure, then the mirrors.
  std::vector<simcam::RegisterWrite> gains;
  for (const auto& w : writes)
    if (w.address >= 0x3056 && w.address <= 0x305E) gains.push_back(w);
  // Stepping back five entries from the end below needs at least that many writes. Earlier gain
  // writes may come first, so only the last five are compared.
  ASSERT_GE(gains.size(), 5u);
  const std::vector<simcam::RegisterWrite> last(gains.end() - 5, gains.end());
  EXPECT_EQ(last, (std::vector<simcam::RegisterWrite>{
                      {0x305E, 0x1100 | 40}, {0x3056, 0x1100 | 41}, {0x305A, 0x1100 | 42}, {0x3058, 0x1100 | 43},
                      {0x305C, 0x1100 | 44}}));
  EXPECT_EQ(Sim(0).SensorRegister(0x3012), 1234);
  EXPECT_NE(Sim(0).SensorRegister(0x3040) & 0x8000, 0);
  EXPECT_EQ(Zintor_GetMirrorV(h), 1);
}

TEST_F(Lifecycle, StoredWindowBeyondTheSensorFallsBackToFullSensor) {
  const std::string size = settings::CameraKeyPath(0) + "\\Size_00";
  StoreDword(settings::CameraKeyPath(0), "Size", 0);
  // 4000 columns exceed the 3856 of the sensor. The 2000 rows would fit, yet the whole window is
  // replaced, the stored start 16 included.
  StoreDword(size, "EH", 4000);
  StoreDword(size, "EV", 2000);
  StoreDword(size, "EHS", 16);
  const int32_t h = Zintor_Initialize(window_);
  handles_.push_back(h);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_WINDOW_SIZE});
  int32_t v[6];
  Zintor_GetCaptureWindowEx(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(std::vector<int32_t>(v, v + 6), (std::vector<int32_t>{3856, 0, 3856, 2764, 0, 2764}));
}

TEST_F(Lifecycle, NullWindowWorksWithoutNotifications) {
  const int32_t h = Zintor_Initialize(nullptr);
  handles_.push_back(h);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Zintor_SetBrightness(h, 999), 0);
  // Without a window the code can still be fetched through the handle.
  EXPECT_EQ(Zintor_GetLastError(h), ZINTOR_ERR_ARGUMENT);
  EXPECT_EQ(Zintor_SetBrightness(h, 9), 1);
  EXPECT_TRUE(DrainMessages().empty());
}

TEST_F(ThreeSlots, SettingsSurviveReleaseAndANewProcess) {
  int32_t h = Open();
  // The camera is chosen first, so that the brightness and contrast are kept under number 3.
  ASSERT_EQ(Zintor_SetDeviceNumber(h, 3), 1);
  ASSERT_EQ(Zintor_SetBrightness(h, 33), 1);
  ASSERT_EQ(Zintor_SetContrast(h, -7), 1);
  Release(h);

  // The first object is released before the fork: its settings are stored by then, and the child
  // inherits no open camera.
  const pid_t child = fork();
  if (child == 0) {
    const int32_t other = Zintor_Initialize(nullptr);
    int32_t ok = 0;
    const bool fine = Zintor_SetDeviceNumber(other, 3) == 1 && Zintor_GetBrightness(other, &ok) == 33 &&
                      Zintor_GetContrast(other, &ok) == -7;
    Zintor_Release(other);
    // Ends the child without running the test program's exit handlers or destructors, which is why
    // it releases its object explicitly. The exit status carries the result to the parent.
    _exit(fine ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  h = Open();  // camera 0 kept its own settings
  int32_t ok = 0;
  EXPECT_EQ(Zintor_GetBrightness(h, &ok), 0);
}

class BrokenSharedSection : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    // A file name may hold at most 255 bytes on Linux, so the section cannot be created when the
    // test initialises its object.
    setenv("ZINTOR_SHARED_SECTION", std::string(400, 'n').c_str(), 1);  // no such name can exist
  }
};

TEST_F(BrokenSharedSection, EveryOperationFailsCleanlyAndStoredSettingsStay) {
  const std::string filter = settings::CameraKeyPath(0) + "\\Filter";
  StoreDword(filter, "Brightness", 77);
  const int32_t h = Zintor_Initialize(window_);
  // Initialisation still returns a usable handle; the failure shows in the error code and in the
  // null device.
  ASSERT_NE(h, 0);
  handles_.push_back(h);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_MEMORY});
  EXPECT_EQ(Camera(h).device, nullptr);

  char names[10 * 256];
  int32_t ok = 5;
  ZintorCameraInfo info{};
  info.size = sizeof(info);
  EXPECT_EQ(Zintor_SetBrightness(h, 1), 0);
  EXPECT_EQ(Zintor_GetBrightness(h, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Zintor_EnumDevice(h, names), 0);
  EXPECT_EQ(Zintor_SetDeviceNumber(h, 0), 0);
  EXPECT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 0, 100, 2764, 0, 100), 0);
  EXPECT_EQ(Zintor_GetCameraInfo(h, &info), 0);
  EXPECT_EQ(Zintor_ReadRegisterEx(h, 0x3012, &ok), 0);
  EXPECT_EQ(Zintor_SetMirrorH(h, 1), 0);
  // One code for each of the eight calls above, and none from the failed initialisation, whose
  // code was already fetched.
  EXPECT_EQ(Errors(h), std::vector<int32_t>(8, ZINTOR_ERR_NOT_READY));
  EXPECT_EQ(Zintor_SetColorMode(h, 24), 1);  // format values need no device
  EXPECT_EQ(Zintor_GetAutoIris(h, &ok), 0);
  EXPECT_EQ(ok, 1);

  Release(h);
  EXPECT_EQ(StoredDword(filter, "Brightness"), 77) << "a failed object must not save its defaults";
}

}  // namespace
