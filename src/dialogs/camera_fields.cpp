#include "dialogs/camera_fields.h"

#include "camera/zintor.h"

namespace dialogs {

namespace {

// In the order of Field.
Setting CZintor::* const kFields[] = {
    &CZintor::brightness,     &CZintor::contrast,     &CZintor::hue,           &CZintor::saturation,
    &CZintor::sharpness,      &CZintor::bayerGainRed, &CZintor::bayerGainGreen, &CZintor::bayerGainBlue,
    &CZintor::gamma,          &CZintor::bayerMode,    &CZintor::grayMode,      &CZintor::grayGainR,
    &CZintor::grayGainG1,     &CZintor::grayGainG2,   &CZintor::grayGainB,     &CZintor::grayOffsetR,
    &CZintor::grayOffsetG1,   &CZintor::grayOffsetG2, &CZintor::grayOffsetB,   &CZintor::bayerGainAuto,
    &CZintor::bayerGainOnce,  &CZintor::bayerGainOnceArmed, &CZintor::grayGainAuto, &CZintor::globalGain,
    &CZintor::gainGreen1,     &CZintor::gainRed,      &CZintor::gainBlue,      &CZintor::gainGreen2,
    &CZintor::exposureLines,  &CZintor::mirrorV,      &CZintor::mirrorH,       &CZintor::autoIris,
    &CZintor::colorMode,      &CZintor::deviceNumber, &CZintor::runMode,       &CZintor::runFlag,
};
static_assert(std::size(kFields) == static_cast<size_t>(Field::RunFlag) + 1, "one member per field");

}  // namespace

int32_t Get(const CZintor& camera, Field field) { return (camera.*kFields[static_cast<int32_t>(field)]).load(); }

void Set(CZintor& camera, Field field, int32_t value) { (camera.*kFields[static_cast<int32_t>(field)]) = value; }

CZintor7200KVNXRSdk& Device(CZintor& camera) { return *camera.device; }

FramePipeline& Pipeline(CZintor& camera) { return *camera.pipeline; }

void SetImageDialog(CZintor& camera, void* dialog) { camera.imageDialog = dialog; }

void SetAnalogDialog(CZintor& camera, void* dialog) { camera.analogDialog = dialog; }

void* ImageDialogOf(const CZintor& camera) { return camera.imageDialog; }

void* AnalogDialogOf(const CZintor& camera) { return camera.analogDialog; }

ExposureTiming ReadExposureTiming(CZintor& camera) {
  // The real-exposure query brings the camera's exposure record up to date.
  int32_t ok = 0;
  camera.GetRealExposureTime(&ok);
  return ExposureTiming{camera.exposure.lineLength, camera.exposure.unused, camera.exposure.clockPeriod};
}

}  // namespace dialogs
