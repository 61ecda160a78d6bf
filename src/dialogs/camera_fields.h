// The camera object's fields the dialogs read and write, reached only here,
// so that a change in how the camera object keeps its settings touches one
// file. Everything else goes through the camera's operations.
#pragma once

#include <cstdint>

class CZintor;
class CZintor7200KVNXRSdk;
class FramePipeline;

namespace dialogs {

enum class Field : int32_t {
  // Image settings, in their stored order; the image dialog saves and
  // restores brightness through grayGainAuto.
  Brightness,
  Contrast,
  Hue,
  Saturation,
  Sharpness,
  BayerGainRed,
  BayerGainGreen,
  BayerGainBlue,
  Gamma,
  BayerMode,
  GrayMode,
  GrayGainR,
  GrayGainG1,
  GrayGainG2,
  GrayGainB,
  GrayOffsetR,
  GrayOffsetG1,
  GrayOffsetG2,
  GrayOffsetB,
  BayerGainAuto,
  BayerGainOnce,
  BayerGainOnceArmed,
  GrayGainAuto,
  // Analog settings.
  GlobalGain,
  GainGreen1,
  GainRed,
  GainBlue,
  GainGreen2,
  ExposureLines,
  MirrorV,
  MirrorH,
  AutoIris,
  // Format and acquisition state.
  ColorMode,
  DeviceNumber,
  RunMode,
  RunFlag,
};

inline constexpr int32_t kImageFieldCount = static_cast<int32_t>(Field::GrayGainAuto) + 1;

int32_t Get(const CZintor& camera, Field field);
void Set(CZintor& camera, Field field, int32_t value);

CZintor7200KVNXRSdk& Device(CZintor& camera);
FramePipeline& Pipeline(CZintor& camera);

// The open image and analog dialogs the camera object points at.
void SetImageDialog(CZintor& camera, void* dialog);
void SetAnalogDialog(CZintor& camera, void* dialog);
void* ImageDialogOf(const CZintor& camera);
void* AnalogDialogOf(const CZintor& camera);

// The format the video format dialog stored for camera `number`, into the
// camera: the window of the selected size entry (the full sensor, with code
// 7, when it does not fit), then colour mode, sub-sampling, wait time, clock.
void ReloadVideoFormat(CZintor& camera, int32_t number);

// Line timing of the current format for the exposure time shown.
struct ExposureTiming {
  int32_t lineLength = 0;
  int32_t lineOffset = 0;
  double clockPeriodMs = 0.0;
};
ExposureTiming ReadExposureTiming(CZintor& camera);

}  // namespace dialogs
