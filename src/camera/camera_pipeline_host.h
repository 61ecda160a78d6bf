// The camera object's side of the frame pipeline: the sensor the automatic
// iris adjusts, and the camera's settings the automatic functions write back.
#pragma once

#include <memory>

#include "device/line_runner.h"
#include "imaging/frame_settings.h"
#include "imaging/pipeline_host.h"
#include "settings/camera_settings.h"

class CZintor;
class CZintor7200KVNXRSdk;

// What the pipeline reads of a frame's settings copy.
FrameSettings FrameSettingsOf(const settings::CameraSettings& settings);
// The camera's images for a frame with these settings; makes the mask
// images the frame's corrections need first.
PipelineImages PipelineImagesOf(CZintor& camera, const settings::CameraSettings& frame);

// The automatic iris on the device object.
class DeviceIris : public IrisControl {
 public:
  explicit DeviceIris(CZintor7200KVNXRSdk& device) : device_(device) {}
  int32_t Gain() override;
  int32_t MinGain() override;
  int32_t MaxGain() override;
  void SetGain(int32_t gain) override;
  bool Exposure(int32_t* lines) override;
  int32_t MaxExposure() override;
  void SetExposure(int32_t lines) override;

 private:
  CZintor7200KVNXRSdk& device_;
};

// Frame copies of the device object on the pipeline's pool.
class PoolLineRunner : public LineRunner {
 public:
  explicit PoolLineRunner(CZintor& camera) : camera_(camera) {}
  void Run(size_t lines, const LineBody& body) override;

 private:
  CZintor& camera_;
};

class CameraPipelineHost : public PipelineHost {
 public:
  explicit CameraPipelineHost(CZintor& camera) : camera_(camera) {}
  IrisControl* Iris() override;
  void StoreIrisGain(int32_t gain) override;
  void StoreIrisExposure(int32_t lines) override;
  void StoreBayerGains(int32_t red, int32_t green, int32_t blue) override;
  void EndWhiteBalanceOnce() override;
  void StoreGrayCoefficients(const int32_t (&coefficients)[kGrayClasses]) override;
  void CountDownGrayGainAuto() override;

 private:
  CZintor& camera_;
  // Made for the device object of the first frame; the device lives as long as the camera.
  std::unique_ptr<DeviceIris> iris_;
};
