// What the frame pipeline reaches outside itself: the images of the frame,
// and the camera it runs for, through a small interface.
#pragma once

#include <cstdint>

#include "imaging/gray_filters.h"

class CDibImage;

// The image slots of a camera; any may be null or empty, and the steps that
// need a missing one are skipped.
struct PipelineImages {
  CDibImage* image8 = nullptr;
  CDibImage* image16 = nullptr;
  CDibImage* image24 = nullptr;
  CDibImage* image32 = nullptr;
  CDibImage* image48 = nullptr;
  CDibImage* image64 = nullptr;
  CDibImage* sharpenSource = nullptr;
  CDibImage* maskDark8 = nullptr;
  CDibImage* maskWhite8 = nullptr;
  CDibImage* maskDark16 = nullptr;
  CDibImage* maskWhite16 = nullptr;
  CDibImage* hotMap8 = nullptr;
  CDibImage* deadMap8 = nullptr;
  CDibImage* hotMap16 = nullptr;
  CDibImage* deadMap16 = nullptr;
  CDibImage* defectWork8 = nullptr;
  CDibImage* defectWork16 = nullptr;
};

// The automatic iris's view of the sensor.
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

// The camera a frame is processed for: the sensor the iris adjusts, and its
// live settings, into which the automatic functions write what they chose.
// Called on the frame thread.
class PipelineHost {
 public:
  virtual ~PipelineHost() = default;
  // Null when there is no sensor to adjust.
  virtual IrisControl* Iris() = 0;
  // The iris set this gain on the sensor: global gain and the four colour gains.
  virtual void StoreIrisGain(int32_t gain) = 0;
  virtual void StoreIrisExposure(int32_t lines) = 0;
  virtual void StoreBayerGains(int32_t red, int32_t green, int32_t blue) = 0;
  // "Once" has run: automatic white balance and its once-flags go off.
  virtual void EndWhiteBalanceOnce() = 0;
  // Gains G1, R, B, G2, then offsets G1, R, B, G2 (the gray classes' order).
  virtual void StoreGrayCoefficients(const int32_t (&coefficients)[kGrayClasses]) = 0;
  // One frame of grayGainAuto has been used.
  virtual void CountDownGrayGainAuto() = 0;
};
