/*
 * Gives the default answers about a camera's optional features. Cooling and temperature are
 * reported as absent, while the size and exposure answers come from public fields that a derived
 * class can fill in. The exposure getters share one helper, and the setters change nothing until
 * they are overridden.
 */
#include "device/ztr_sdk_lib_nxr.h"

CZTRSdkLibNXR::CZTRSdkLibNXR() = default;

CZTRSdkLibNXR::~CZTRSdkLibNXR() = default;

int32_t CZTRSdkLibNXR::HasPeltier() { return 0; }
// Leaves the output untouched, so a caller must check the result before using its variable.
int32_t CZTRSdkLibNXR::GetPeltier(int32_t*) { return 0; }
int32_t CZTRSdkLibNXR::SetPeltier(int32_t) { return 0; }
int32_t CZTRSdkLibNXR::HasTemperature() { return 0; }
int32_t CZTRSdkLibNXR::GetTemperature(double*) { return 0; }
int32_t CZTRSdkLibNXR::CanSetWidth() { return canSetWidth; }
int32_t CZTRSdkLibNXR::CanSetHeight() { return canSetHeight; }
int32_t CZTRSdkLibNXR::HasExposureTimeInt() { return hasExposureInt; }
// Returns 0 even when hasExposureInt is set, so a class that sets the flag must override this too.
int32_t CZTRSdkLibNXR::SetExposureTimeInt(int32_t) { return 0; }
int32_t CZTRSdkLibNXR::HasExposureTimeEx() { return hasExposureEx; }
int32_t CZTRSdkLibNXR::SetExposureTimeEx(double) { return 0; }

namespace {

// Writes the stored value even when `supported` is 0; a null pointer skips the write and still
// gets the answer.
template <typename T>
int32_t Report(T* out, T value, int32_t supported) {
  if (out != nullptr) *out = value;
  return supported;
}

}  // namespace

int32_t CZTRSdkLibNXR::GetExposureTimeInt(int32_t* value) { return Report(value, exposureIntCurrent, hasExposureInt); }
int32_t CZTRSdkLibNXR::GetExposureTimeIntMin(int32_t* value) { return Report(value, exposureIntMin, hasExposureInt); }
int32_t CZTRSdkLibNXR::GetExposureTimeIntMax(int32_t* value) { return Report(value, exposureIntMax, hasExposureInt); }
int32_t CZTRSdkLibNXR::GetExposureTimeIntDefault(int32_t* value) {
  return Report(value, exposureIntDefault, hasExposureInt);
}
int32_t CZTRSdkLibNXR::GetExposureTimeEx(double* value) { return Report(value, exposureExCurrent, hasExposureEx); }
int32_t CZTRSdkLibNXR::GetExposureTimeExMin(double* value) { return Report(value, exposureExMin, hasExposureEx); }
int32_t CZTRSdkLibNXR::GetExposureTimeExMax(double* value) { return Report(value, exposureExMax, hasExposureEx); }
int32_t CZTRSdkLibNXR::GetExposureTimeExDefault(double* value) {
  return Report(value, exposureExDefault, hasExposureEx);
}
