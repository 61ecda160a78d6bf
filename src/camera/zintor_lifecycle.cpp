// Initialisation of the camera object and the settings it loads and applies.
#include <cstring>
#include <new>

#include "camera/camera_pipeline_host.h"
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "settings/registry_layout.h"

// Stops at the first failed allocation. Slots filled before it keep their new images, and
// Initialize reports the failure as a memory error.
bool CZintor::CreateImages() {
  for (auto* slot : ImageSlots()) {
    slot->reset(new (std::nothrow) CDibImage());
    if (*slot == nullptr) return false;
  }
  return true;
}

// Works in a fixed order: shared section, device and images, capture window, stored settings, then
// the sensor. A failure in the first two steps returns 0 with an error pushed; an invalid stored
// window also pushes an error, but is replaced and the start goes on.
int32_t CZintor::Initialize(platform::WindowHandle window) {
  platform::CriticalSectionGuard config(configLock);
  bool created = false;
  if (!sharedSection.OpenOrCreate(kSharedSectionName, kSharedSectionSize, &created)) {
    PushError(ZINTOR_ERR_MEMORY);
    return 0;
  }
  // Only the call that created the section clears it. Clearing one that was merely opened would
  // wipe state its other users rely on.
  if (created) std::memset(sharedSection.data(), 0, kSharedSectionZeroed);

  device.reset(new (std::nothrow) CZintor7200KVNXRSdk());
  if (device != nullptr) device->SetLineRunner(lineRunner_.get());
  const bool imagesMade = CreateImages();
  notifyWindow = window;
  if (device == nullptr || !imagesMade) {
    PushError(ZINTOR_ERR_MEMORY);
    return 0;
  }
  // The sensor-size mask images are made when first needed.
  imagesReady_ = true;

  settings::FormatSettings format = Settings().format;
  settings::LoadSizeEntry(format, deviceNumber);
  // Checked before the format is published or programmed, so an unusable stored window reaches
  // neither the settings nor the device.
  if (!WindowValid(format)) {
    PushError(ZINTOR_ERR_WINDOW_SIZE);
    ResetWindowToSensor(format);
  }
  UpdateSettings([&](settings::CameraSettings& s) { s.format = format; });
  ProgramWindow(format);
  // A non-zero size here makes WantsPreviewWindow true, so Preview opens a window of the capture
  // size unless SetPreviewWindow sets something else first.
  previewRect = platform::WindowRect{0, 0, format.captureWidth, format.captureHeight};

  const int32_t slot = CurrentSlot();
  settings::CameraSettings loaded = Settings();
  settings::LoadFilterSettings(loaded.image, slot);
  settings::LoadGraySettings(loaded.gray, slot);
  UpdateSettings([&](settings::CameraSettings& s) { s.image = loaded.image, s.gray = loaded.gray; });
  // Runs after the stored gray values are published, so factory values, where the device supplies
  // them, replace the stored ones. LoadSettings has no such step and keeps what it loaded.
  LoadFactoryGray();
  const settings::AnalogSettings defaults = DeviceAnalogDefaults();
  settings::LoadAnalogSettings(loaded.analog, slot, defaults);
  // Copies the analog group alone: the gray group in this local copy predates LoadFactoryGray and
  // would undo it.
  UpdateSettings([&](settings::CameraSettings& s) { s.analog = loaded.analog; });
  settingsLoaded_ = true;
  ApplyAnalogSettings();
  // Read again so that the values loaded next start from the window settled above.
  format = Settings().format;
  settings::LoadFormatValues(format, deviceNumber);
  UpdateSettings([&](settings::CameraSettings& s) { s.format = format; });
  return 1;
}

// Needs a device, which Initialize has checked by then. If the device can't supply the values, the
// gray settings stay as they were.
void CZintor::LoadFactoryGray() {
  FactoryGraySettings gray;
  if (!device->LoadFactoryGraySettings(&gray)) return;
  UpdateSettings([&gray](settings::CameraSettings& s) {
    settings::GraySettings& g = s.gray;
    g.grayMode = gray.mode;
    g.grayGainR = gray.gainR;
    g.grayGainG1 = gray.gainG1;
    g.grayGainG2 = gray.gainG2;
    g.grayGainB = gray.gainB;
    g.grayOffsetR = gray.offsetR;
    g.grayOffsetG1 = gray.offsetG1;
    g.grayOffsetG2 = gray.offsetG2;
    g.grayOffsetB = gray.offsetB;
  });
}

settings::AnalogSettings CZintor::DeviceAnalogDefaults() const {
  // Starting from the current settings means a field not assigned below keeps its present value.
  settings::AnalogSettings analog = Settings().analog;
  analog.globalGain = CZintor7200KVNXRSdk::GetDefaultGlobalGain();
  const std::pair<int32_t*, uint16_t> colors[] = {{&analog.gainGreen1, sensor::kRegGainGreen1},
                                                  {&analog.gainRed, sensor::kRegGainRed},
                                                  {&analog.gainBlue, sensor::kRegGainBlue},
                                                  {&analog.gainGreen2, sensor::kRegGainGreen2}};
  // The gains arrive as bytes while the settings hold int32_t, so each goes through a local that
  // starts at 0.
  for (const auto& [field, reg] : colors) {
    uint8_t gain = 0;
    CZintor7200KVNXRSdk::GetDefaultColorGain(reg, &gain);
    *field = gain;
  }
  analog.exposureLines = CZintor7200KVNXRSdk::GetDefaultExposureLines();
  analog.autoIris = 0;
  // The exposure-time default of a device without exposure in time units.
  analog.exposureReal = 0.0;
  // Without a device the mirrors keep their state: there is no sensor to ask.
  if (device) {
    analog.mirrorV = device->ReadMirrorV();
    analog.mirrorH = device->ReadMirrorH();
    device->GetExposureTimeExDefault(&analog.exposureReal);
  }
  return analog;
}

// Sends the published analog settings to the sensor and needs an existing device. Gains are cut to
// their low byte, so 255 passes unchanged but 256 would be sent as 0; exposure lines are cut to 16
// bits in the same way.
void CZintor::ApplyAnalogSettings() {
  const settings::AnalogSettings a = Settings().analog;
  device->SetGlobalGain(a.globalGain & 0xFF);
  device->SetColorGain(sensor::kRegGainGreen1, a.gainGreen1 & 0xFF);
  device->SetColorGain(sensor::kRegGainRed, a.gainRed & 0xFF);
  device->SetColorGain(sensor::kRegGainBlue, a.gainBlue & 0xFF);
  device->SetColorGain(sensor::kRegGainGreen2, a.gainGreen2 & 0xFF);
  // One exposure setting is sent, never both: the time value where the device supports it,
  // otherwise the line count.
  if (device->HasExposureTimeInt())
    device->SetExposureTimeEx(a.exposureReal);
  else
    device->SetExposureLines(static_cast<uint16_t>(a.exposureLines & 0xFFFF));
  device->SetMirrorV(a.mirrorV);
  device->SetMirrorH(a.mirrorH);
}

// Changes the settings only; unlike Initialize, it doesn't call ApplyAnalogSettings. It also works
// without a device, because DeviceAnalogDefaults then leaves out the sensor reads.
void CZintor::LoadSettings(int32_t number) {
  settings::CameraSettings loaded = Settings();
  settings::LoadAnalogSettings(loaded.analog, number, DeviceAnalogDefaults());
  settings::LoadFilterSettings(loaded.image, number);
  settings::LoadGraySettings(loaded.gray, number);
  // Assigns the three loaded groups, not the whole copy, so a format change made while they were
  // loading isn't overwritten.
  UpdateSettings([&](settings::CameraSettings& s) {
    s.analog = loaded.analog;
    s.image = loaded.image;
    s.gray = loaded.gray;
  });
}

// Writes the same three groups that LoadSettings reads, from one copy; the format is not part of a
// numbered set.
void CZintor::SaveSettings(int32_t number) {
  const settings::CameraSettings stored = Settings();
  settings::SaveAnalogSettings(stored.analog, number);
  settings::SaveFilterSettings(stored.image, number);
  settings::SaveGraySettings(stored.gray, number);
}
