// Capture window, clock, mirrors, exposure in real units, camera information.
#include <cmath>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "settings/registry_layout.h"

namespace {

// Milliseconds per pixel clock: single-precision 1/12000, 1/48000, 1/24000.
double ClockPeriod(int32_t halfClock) {
  // Values other than 1 and 2 share the 1/24000 period. The float quotient is kept on purpose of
  // precision: a double quotient would differ in its low digits.
  switch (halfClock) {
    case 1: return static_cast<double>(1.0f / 12000.0f);
    case 2: return static_cast<double>(1.0f / 48000.0f);
    default: return static_cast<double>(1.0f / 24000.0f);
  }
}

constexpr int32_t kCameraInfoMinimum = 36;
constexpr int32_t kCameraInfoExtended = 56;

}  // namespace

int32_t LineLength(int32_t mode, int32_t width) {
  // Each threshold is its minimum less 254 (1336 - 254 = 1082, 1816 - 254 = 1562), so the result
  // never jumps there: 1081 and 1082 both give 1336, and 1083 gives 1337. Change the pairs
  // together.
  auto rule = [](int32_t v, int32_t threshold, int32_t minimum) {
    // The remainder keeps the result within 16 bits: 65281 gives 65535, and 65282 gives 0.
    return v < threshold ? minimum : (v + 254) % 65536;
  };
  // A width of 2592 in mode 1 is halved to 1296 and gives 1550. In mode 17 the same 1296 is below
  // 1562 and gives 1816.
  switch (mode) {
    case 1: return rule(width / 2, 1082, 1336);
    case 2: return rule(width / 4, 1082, 1336);
    case 17: return rule(width / 2, 1562, 1816);
    case 18: return rule(width / 4, 1562, 1816);
    default: return rule(width, 1082, 1336);
  }
}

// Both window calls pass through here before they touch a member, so a refused call leaves the
// window as it was.
bool CZintor::CheckWindowChangeAllowed() {
  if (!CheckReady()) return false;
  if (runMode != 0) {
    // SetWindow re-creates the frame buffers the stream is using.
    PushError(ZINTOR_ERR_NOT_READY);
    return false;
  }
  return true;
}

// Sends whatever the members hold, so callers must fill and validate them first.
void CZintor::ProgramWindow() {
  device->SetWindow(captureX, captureY, captureWidth, captureHeight, static_cast<uint32_t>(subSampleMode.load()));
}

// Looks the size up in the stored list, copies the entry into the members, validates them and
// programs the device. A missing list and an unlisted size give the same error.
int32_t CZintor::SetCaptureWindow(int32_t width, int32_t height) {
  if (!CheckWindowChangeAllowed()) return 0;
  // The size list lives under the key of the camera number, where every
  // writer of the library keeps it.
  const auto sizes = settings::ReadSizeList(settings::CameraKeyPath(deviceNumber));
  if (!sizes) {
    PushError(ZINTOR_ERR_WINDOW);
    return 0;
  }
  const settings::SizeEntry* match = nullptr;
  for (const settings::SizeEntry& entry : *sizes) {
    if (entry.captureWidth == width && entry.captureHeight == height) {
      match = &entry;
      break;
    }
  }
  if (match == nullptr) {
    PushError(ZINTOR_ERR_WINDOW);
    return 0;
  }
  settings::ApplySizeEntry(*this, *match);
  // The entry is already in the members here. If it does not pass, the reset has to come before
  // ProgramWindow, which then sends the sensor window, and the call still succeeds.
  if (!ValidateWindow()) {
    PushError(ZINTOR_ERR_WINDOW_SIZE);
    ResetWindowToSensor();
  }
  ProgramWindow();
  return 1;
}

int32_t CZintor::SetCaptureWindowEx(int32_t hTotal, int32_t hStart, int32_t hEffective, int32_t vTotal,
                                    int32_t vStart, int32_t vEffective) {
  if (!CheckWindowChangeAllowed()) return 0;
  // ValidateWindow takes no arguments and judges the members, so they are assigned before it runs.
  // The subsample mode keeps its current value.
  totalWidth = hTotal;
  captureX = hStart;
  captureWidth = hEffective;
  totalHeight = vTotal;
  captureY = vStart;
  captureHeight = vEffective;
  if (!ValidateWindow()) {
    PushError(ZINTOR_ERR_WINDOW_SIZE);
    return 0;
  }
  ProgramWindow();
  return 1;
}

// ok may be null. Not ready and a failed clock read end the same way: 0 is returned and the error
// goes through NotifyError.
int32_t CZintor::GetHalfClock(int32_t* ok) {
  uint8_t clock = 0;
  if (Ready() && device->GetClock(&clock)) {
    if (ok) *ok = 1;
    return clock;
  }
  if (ok) *ok = 0;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

int32_t CZintor::GetCameraInfo(ZintorCameraInfo* info) {
  if (!CheckReady()) return 0;
  if (info == nullptr) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  // The size is tested before the first write, so a structure that is too small is left untouched.
  if (info->size < kCameraInfoMinimum) {
    PushError(ZINTOR_ERR_MEMORY);
    return 0;
  }
  uint8_t colorMin = 0, colorMax = 0;
  device->GetMinColorGain(sensor::kRegGainRed, &colorMin);
  device->GetMaxColorGain(sensor::kRegGainRed, &colorMax);
  info->sensorWidth = kSensorWidth;
  info->sensorHeight = kSensorHeight;
  info->globalGainMin = device->GetMinGlobalGain();
  info->globalGainMax = device->GetMaxGlobalGain();
  info->colorGainMin = colorMin;
  info->colorGainMax = colorMax;
  info->exposureMinLines = kMinExposureLines;
  info->exposureMaxLines = device->GetMaxExposureLines();
  // Only a caller that declares the larger size gets these two fields; for a smaller one the
  // writes could land past its structure.
  if (info->size >= kCameraInfoExtended) {
    device->GetExposureTimeExMin(&info->exposureTimeMin);
    device->GetExposureTimeExMax(&info->exposureTimeMax);
  }
  return 1;
}

int32_t CZintor::SetMirrorH(int32_t mirror) {
  if (!CheckReady()) return 0;
  device->SetMirrorH(mirror != 0);
  // Stored as 0 or 1 whatever nonzero value was passed, and returned by GetMirrorH without asking
  // the device.
  mirrorH = mirror != 0;
  return 1;
}

int32_t CZintor::SetMirrorV(int32_t mirror) {
  if (!Ready()) {
    NotifyError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  device->SetMirrorV(mirror != 0);
  mirrorV = mirror != 0;
  return 1;
}

int32_t CZintor::GetMirrorH() { return CheckReady() ? mirrorH.load() : 0; }

int32_t CZintor::GetMirrorV() {
  if (Ready()) return mirrorV;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

// Must run before lineLength or clockPeriod is used, because the window, mode or clock may have
// changed since the last call.
void CZintor::UpdateExposureRecord() {
  exposure.clockPeriod = ClockPeriod(halfClock);
  exposure.lineLength = LineLength(subSampleMode, captureWidth);
  exposure.unused = 0;
}

// A full-width window 1000 wide has lines of 1336 clocks, so 500 lines at 1/24000 ms per clock are
// 27.8333 ms and the result is 27833 microseconds.
int32_t CZintor::GetRealExposureTime(int32_t* ok) {
  if (!CheckReady(ok)) return 0;
  UpdateExposureRecord();
  exposure.cachedLines = exposureLines;
  if (ok) *ok = 1;
  // Widened to double before the multiplication, since two 16-bit factors can exceed int32.
  const double clocks = static_cast<double>(exposureLines) * exposure.lineLength + 0.0;
  exposure.realExposure = static_cast<int32_t>(clocks * exposure.clockPeriod * 1000.0);
  return exposure.realExposure;
}

// Works back from time to lines and drops the fraction: 10000 microseconds with 1336 clocks per
// line at 1/24000 ms is 179.64, so 179 lines are set and GetRealExposureTime then reports 9964.
int32_t CZintor::SetRealExposureTime(int32_t microseconds) {
  if (!CheckReady()) return 0;
  UpdateExposureRecord();
  const double lines = (microseconds / 1000.0) / (exposure.lineLength * exposure.clockPeriod);
  exposure.cachedLines = static_cast<int32_t>(lines);
  if (exposure.cachedLines < kMinExposureLines || exposure.cachedLines > device->GetMaxExposureLines()) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  // Reached only for a count in range, so a refused time leaves the stored exposure and the device
  // alone.
  exposureLines = exposure.cachedLines;
  device->SetExposureLines(static_cast<uint16_t>(exposure.cachedLines));
  return 1;
}

int32_t CZintor::SetExposureTimeEx(double value) {
  if (!CheckReady()) return 0;
  if (!device->HasExposureTimeEx()) {
    PushError(ZINTOR_ERR_NOT_SUPPORTED);
    return 0;
  }
  return device->SetExposureTimeEx(value);
}

double CZintor::GetExposureTimeEx(int32_t* ok) {
  if (!CheckReady(ok)) return 0.0;
  // -1.0 marks a missing feature, while a camera that is not ready gives 0.0.
  if (!device->HasExposureTimeEx()) return NotSupported(ok, -1.0);
  double value = 0.0;
  const int32_t valid = device->GetExposureTimeEx(&value);
  if (ok) *ok = valid;
  return value;
}

double CZintor::GetTemperatureEx(int32_t* ok) {
  if (!CheckReady(ok)) return 0.0;
  if (!device->HasTemperature()) return NotSupported(ok, 0.0);
  double celsius = 0.0;
  const int32_t valid = device->GetTemperature(&celsius);
  if (ok) *ok = valid;
  return celsius;
}
