// Automatic iris: five region means of each raw frame decide one factor by
// which the sensor's global gain or its exposure is scaled.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

class CZintor;

// Analog dialog edit controls that show what the iris chose.
inline constexpr int32_t kAnalogGainEdit = 1015;
inline constexpr int32_t kAnalogExposureEdit = 1027;

inline constexpr int32_t kAutoIrisOff = 0;
inline constexpr int32_t kAutoIrisExposure = 1;
inline constexpr int32_t kAutoIrisGain = 2;
inline constexpr int32_t kIrisRegions = 5;

// Mean of the rectangle (16-bit samples count bits 2..9), 0 when empty.
extern const PixelOp RegionMean8;
extern const PixelOp RegionMean16;

// Region k (0..4) of a width x height frame in displayed coordinates.
DibRect IrisRegion(int32_t k, int32_t width, int32_t height);
// The factor of the five region means; the iris acts unless 0.6 < f < 1.2.
double IrisFactor(const int32_t means[kIrisRegions]);
bool IrisActs(double factor);
// New gain and exposure for a factor, within the device's limits.
int32_t IrisGain(int32_t current, double factor, int32_t minGain, int32_t maxGain);
int32_t IrisExposure(int32_t current, double factor, int32_t maxExposure);

// What the iris reads and writes on the camera.
class IrisControl {
 public:
  virtual ~IrisControl() = default;
  virtual int32_t Gain() = 0;
  virtual int32_t MinGain() = 0;
  virtual int32_t MaxGain() = 0;
  virtual void SetGain(int32_t gain) = 0;
  // False when the exposure cannot be read.
  virtual bool Exposure(int32_t* lines) = 0;
  virtual int32_t MaxExposure() = 0;
  virtual void SetExposure(int32_t lines) = 0;
};

// Measures the raw image and, when the picture is clearly too dark or too
// bright, writes the new gain or exposure through `control`, stores it in the
// camera's settings and tells the analog dialog hook. Returns 0 when the iris
// is off or there is no image, else 1.
int32_t AutoIris(CZintor& camera, CDibImage* raw, IrisControl& control);
// The same through the camera's device object (0 without one).
int32_t AutoIris(CZintor& camera, CDibImage* raw);
