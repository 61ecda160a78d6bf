// Initialisation of the camera object and the settings it loads and applies.
#include <cstring>
#include <new>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "settings/registry_layout.h"

namespace {

constexpr size_t kSensorPixels = size_t{kSensorWidth} * kSensorHeight;

void FillSamples16(CDibImage& image, uint16_t value) {
  auto* samples = reinterpret_cast<uint16_t*>(image.bits);
  for (size_t i = 0; i < kSensorPixels; ++i) samples[i] = value;
}

}  // namespace

bool CZintor::CreateImages() {
  for (auto* slot : ImageSlots()) {
    slot->reset(new (std::nothrow) CDibImage());
    if (*slot == nullptr) return false;
  }
  return true;
}

bool CZintor::SizeSensorImages() {
  CDibImage* const eightBit[] = {maskDark8.get(), maskWhite8.get(), hotMap8.get(), deadMap8.get(),
                                 defectWork8.get()};
  CDibImage* const sixteenBit[] = {maskDark16.get(), maskWhite16.get(), hotMap16.get(), deadMap16.get(),
                                   defectWork16.get()};
  for (CDibImage* image : eightBit) {
    if (!image->Create(kSensorWidth, kSensorHeight, 8)) return false;
  }
  for (CDibImage* image : sixteenBit) {
    if (!image->Create(kSensorWidth, kSensorHeight, 16)) return false;
  }
  // Create hands out zeroed pixels; only the white references need filling.
  std::memset(maskWhite8->bits, 255, kSensorPixels);
  FillSamples16(*maskWhite16, 4095);
  return true;
}

int32_t CZintor::Initialize(platform::WindowHandle window) {
  bool created = false;
  if (!sharedSection.OpenOrCreate(kSharedSectionName, kSharedSectionSize, &created)) {
    PushError(ZINTOR_ERR_MEMORY);
    return 0;
  }
  if (created) std::memset(sharedSection.data(), 0, kSharedSectionZeroed);

  device.reset(new (std::nothrow) CZintor7200KVNXRSdk());
  const bool imagesMade = CreateImages();
  notifyWindow = window;
  if (device == nullptr || !imagesMade) {
    PushError(ZINTOR_ERR_MEMORY);
    return 0;
  }
  if (!SizeSensorImages()) return 0;
  imagesReady_ = true;

  settings::LoadSizeEntry(*this, deviceNumber);
  if (!ValidateWindow()) {
    PushError(ZINTOR_ERR_WINDOW_SIZE);
    ResetWindowToSensor();
  }
  device->SetWindow(captureX, captureY, captureWidth, captureHeight, static_cast<uint32_t>(subSampleMode.load()));
  previewRect = platform::WindowRect{0, 0, captureWidth, captureHeight};

  const int32_t slot = CurrentSlot();
  settings::LoadFilterSettings(*this, slot);
  settings::LoadGraySettings(*this, slot);
  LoadFactoryGray();
  settings::LoadAnalogSettings(*this, slot);
  settingsLoaded_ = true;
  ApplyAnalogSettings();
  settings::LoadFormatValues(*this, deviceNumber);
  return 1;
}

void CZintor::ResetWindowToSensor() {
  totalWidth = captureWidth = kSensorWidth;
  totalHeight = captureHeight = kSensorHeight;
  captureX = captureY = 0;
}

void CZintor::LoadFactoryGray() {
  FactoryGraySettings gray;
  if (!device->LoadFactoryGraySettings(&gray)) return;
  grayMode = gray.mode;
  grayGainR = gray.gainR;
  grayGainG1 = gray.gainG1;
  grayGainG2 = gray.gainG2;
  grayGainB = gray.gainB;
  grayOffsetR = gray.offsetR;
  grayOffsetG1 = gray.offsetG1;
  grayOffsetG2 = gray.offsetG2;
  grayOffsetB = gray.offsetB;
}

void CZintor::ApplyAnalogSettings() {
  device->SetGlobalGain(globalGain & 0xFF);
  device->SetColorGain(sensor::kRegGainGreen1, gainGreen1 & 0xFF);
  device->SetColorGain(sensor::kRegGainRed, gainRed & 0xFF);
  device->SetColorGain(sensor::kRegGainBlue, gainBlue & 0xFF);
  device->SetColorGain(sensor::kRegGainGreen2, gainGreen2 & 0xFF);
  if (device->HasExposureTimeInt())
    device->SetExposureTimeEx(exposureReal);
  else
    device->SetExposureLines(static_cast<uint16_t>(exposureLines & 0xFFFF));
  device->SetMirrorV(mirrorV);
  device->SetMirrorH(mirrorH);
}

void CZintor::LoadSettings(int32_t number) {
  settings::LoadAnalogSettings(*this, number);
  settings::LoadFilterSettings(*this, number);
  settings::LoadGraySettings(*this, number);
}

void CZintor::SaveSettings(int32_t number) {
  settings::SaveAnalogSettings(*this, number);
  settings::SaveFilterSettings(*this, number);
  settings::SaveGraySettings(*this, number);
}
