// CZTRSdkLibNXR: the device variant base. It answers the optional capability
// questions (cooling, temperature, exposure in time units, custom size) from
// a fixed table set by its constructor.
#pragma once

#include <cstdint>

#include "device/ztr_sdk_lib.h"

class CZTRSdkLibNXR : public CZTRSdkLib {
 public:
  CZTRSdkLibNXR();
  ~CZTRSdkLibNXR() override;

  // Virtual slots 7 to 25.
  virtual int32_t HasPeltier();
  virtual int32_t GetPeltier(int32_t* value);
  virtual int32_t SetPeltier(int32_t value);
  virtual int32_t HasTemperature();
  virtual int32_t GetTemperature(double* celsius);
  virtual int32_t CanSetWidth();
  virtual int32_t CanSetHeight();
  virtual int32_t HasExposureTimeInt();
  virtual int32_t SetExposureTimeInt(int32_t value);
  virtual int32_t GetExposureTimeInt(int32_t* value);
  virtual int32_t GetExposureTimeIntMin(int32_t* value);
  virtual int32_t GetExposureTimeIntMax(int32_t* value);
  virtual int32_t GetExposureTimeIntDefault(int32_t* value);
  virtual int32_t HasExposureTimeEx();
  virtual int32_t SetExposureTimeEx(double value);
  virtual int32_t GetExposureTimeEx(double* value);
  virtual int32_t GetExposureTimeExMin(double* value);
  virtual int32_t GetExposureTimeExMax(double* value);
  virtual int32_t GetExposureTimeExDefault(double* value);

  int32_t canSetWidth = 1;
  int32_t canSetHeight = 1;
  int32_t exposureIntMin = 0;
  int32_t exposureIntMax = 0;
  int32_t exposureIntCurrent = 0;
  int32_t exposureIntDefault = 0;
  int32_t hasExposureInt = 0;
  double exposureExMin = 0.0;
  double exposureExMax = 0.0;
  double exposureExCurrent = 0.0;
  double exposureExDefault = 0.0;
  int32_t hasExposureEx = 0;
};
