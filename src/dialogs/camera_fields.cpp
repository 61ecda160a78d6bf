/*
 * Finds the place in the camera object that holds a Field and reads or writes it there. Get and
 * Set ask StateOf first, because the acquisition values are atomics on the camera itself; the
 * other fields belong to the settings record and are reached through SettingOf. Settings are read
 * from a copy and changed through UpdateSettings. The rest hands out camera members, reloads a
 * stored format or collects the exposure timing.
 */
#include "dialogs/camera_fields.h"

#include "camera/zintor.h"
#include "settings/camera_settings.h"
#include "settings/registry_layout.h"

namespace dialogs {

namespace {

// The settings record behind a field; null for the acquisition state.
int32_t* SettingOf(settings::CameraSettings& s, Field field) {
  // There is no default label, so a compiler that warns about unhandled enumerators reports a
  // Field added without a case.
  switch (field) {
    case Field::Brightness: return &s.image.brightness;
    case Field::Contrast: return &s.image.contrast;
    case Field::Hue: return &s.image.hue;
    case Field::Saturation: return &s.image.saturation;
    case Field::Sharpness: return &s.image.sharpness;
    case Field::BayerGainRed: return &s.image.bayerGainRed;
    case Field::BayerGainGreen: return &s.image.bayerGainGreen;
    case Field::BayerGainBlue: return &s.image.bayerGainBlue;
    case Field::Gamma: return &s.image.gamma;
    case Field::BayerMode: return &s.image.bayerMode;
    case Field::GrayMode: return &s.gray.grayMode;
    case Field::GrayGainR: return &s.gray.grayGainR;
    case Field::GrayGainG1: return &s.gray.grayGainG1;
    case Field::GrayGainG2: return &s.gray.grayGainG2;
    case Field::GrayGainB: return &s.gray.grayGainB;
    case Field::GrayOffsetR: return &s.gray.grayOffsetR;
    case Field::GrayOffsetG1: return &s.gray.grayOffsetG1;
    case Field::GrayOffsetG2: return &s.gray.grayOffsetG2;
    case Field::GrayOffsetB: return &s.gray.grayOffsetB;
    case Field::BayerGainAuto: return &s.image.bayerGainAuto;
    case Field::BayerGainOnce: return &s.image.bayerGainOnce;
    case Field::BayerGainOnceArmed: return &s.image.bayerGainOnceArmed;
    case Field::GrayGainAuto: return &s.gray.grayGainAuto;
    case Field::GlobalGain: return &s.analog.globalGain;
    case Field::GainGreen1: return &s.analog.gainGreen1;
    case Field::GainRed: return &s.analog.gainRed;
    case Field::GainBlue: return &s.analog.gainBlue;
    case Field::GainGreen2: return &s.analog.gainGreen2;
    case Field::ExposureLines: return &s.analog.exposureLines;
    case Field::MirrorV: return &s.analog.mirrorV;
    case Field::MirrorH: return &s.analog.mirrorH;
    case Field::AutoIris: return &s.analog.autoIris;
    case Field::ColorMode: return &s.format.colorMode;
    // Get and Set do not arrive here with these three, since StateOf answers for them first.
    case Field::DeviceNumber:
    case Field::RunMode:
    case Field::RunFlag: break;
  }
  return nullptr;
}

// The atomic behind a field, or null for one kept in the settings. Its cases must stay exactly
// those SettingOf leaves out: Get and Set dereference SettingOf's result without a test.
std::atomic<int32_t>* StateOf(CZintor& camera, Field field) {
  switch (field) {
    case Field::DeviceNumber: return &camera.deviceNumber;
    case Field::RunMode: return &camera.runMode;
    case Field::RunFlag: return &camera.runFlag;
    default: return nullptr;
  }
}

}  // namespace

int32_t Get(const CZintor& camera, Field field) {
  // The cast only lets Get share StateOf with Set; the pointer serves for a load.
  if (std::atomic<int32_t>* state = StateOf(const_cast<CZintor&>(camera), field)) return state->load();
  settings::CameraSettings copy = camera.Settings();
  return *SettingOf(copy, field);
}

void Set(CZintor& camera, Field field, int32_t value) {
  if (std::atomic<int32_t>* state = StateOf(camera, field)) {
    state->store(value);
    return;
  }
  camera.UpdateSettings([&](settings::CameraSettings& s) { *SettingOf(s, field) = value; });
}

CZintor7200KVNXRSdk& Device(CZintor& camera) { return *camera.device; }

FramePipeline& Pipeline(CZintor& camera) { return camera.Pipeline(); }

void SetImageDialog(CZintor& camera, void* dialog) { camera.imageDialog = dialog; }

void SetAnalogDialog(CZintor& camera, void* dialog) { camera.analogDialog = dialog; }

void* ImageDialogOf(const CZintor& camera) { return camera.imageDialog; }

void* AnalogDialogOf(const CZintor& camera) { return camera.analogDialog; }

void ReloadVideoFormat(CZintor& camera, int32_t number) {
  // The format is put together in a local copy and stored in one update at the end, so the
  // camera's settings do not hold the new window beside the old clock in between.
  settings::FormatSettings format = camera.Settings().format;
  settings::LoadSizeEntry(format, number);
  // A window that does not fit is reported but does not stop the reload; the remaining values are
  // still loaded.
  if (!WindowValid(format)) {
    camera.PushError(ZINTOR_ERR_WINDOW_SIZE);
    ResetWindowToSensor(format);
  }
  settings::LoadFormatValues(format, number);
  camera.UpdateSettings([&](settings::CameraSettings& s) { s.format = format; });
}

ExposureTiming ReadExposureTiming(CZintor& camera) {
  // The real-exposure query brings the camera's exposure record up to date.
  int32_t ok = 0;
  camera.GetRealExposureTime(&ok);
  const ExposureRecord figures = camera.ExposureFigures();
  // The members are filled by position, so the record's `unused` is what the dialogs receive as
  // lineOffset.
  return ExposureTiming{figures.lineLength, figures.unused, figures.clockPeriod};
}

}  // namespace dialogs
