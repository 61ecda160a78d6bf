// Capture window, clock, mirrors, exposure in real units, camera information.
#include <cmath>
#include <limits>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "settings/registry_layout.h"

namespace {

// Milliseconds per pixel clock: single-precision 1/12000, 1/48000, 1/24000.
double ClockPeriod(int32_t halfClock) {
  // The division is done in float and only then widened. Dividing in double would give slightly
  // different periods, which can move the truncated exposure results by one.
  switch (halfClock) {
    case 1: return static_cast<double>(1.0f / 12000.0f);
    case 2: return static_cast<double>(1.0f / 48000.0f);
    default: return static_cast<double>(1.0f / 24000.0f);
  }
}

constexpr int32_t kCameraInfoMinimum = 36;
// The size from which the two exposure time fields are filled as well.
constexpr int32_t kCameraInfoExtended = 56;
// The line-length register holds 16 bits.
constexpr int64_t kLineLengthWrap = 0x10000;

// At least `minimum` clocks; wider outputs add the blanking, formed wide
// enough that no stored width overflows before the register's wrap.
int32_t LineLengthRule(int64_t outputWidth, int32_t minimum) {
  // At the threshold the width plus blanking equals the minimum, so the two branches meet without
  // a step.
  if (outputWidth < minimum - sensor::kLineBlanking) return minimum;
  // The wrap can give 0, when width plus blanking is a multiple of 0x10000. SetRealExposureTime
  // allows for that before it converts its quotient.
  return static_cast<int32_t>((outputWidth + sensor::kLineBlanking) % kLineLengthWrap);
}

}  // namespace

int32_t LineLength(int32_t mode, int32_t width) {
  // Modes 1 and 17 halve the width and modes 2 and 18 quarter it, dropping the remainder. The last
  // two use the other minimum, and an unlisted mode counts as full width.
  switch (mode) {
    case 1: return LineLengthRule(width / 2, kMinLineLengthSkip);
    case 2: return LineLengthRule(width / 4, kMinLineLengthSkip);
    case 17: return LineLengthRule(width / 2, kMinLineLengthBin);
    case 18: return LineLengthRule(width / 4, kMinLineLengthBin);
    default: return LineLengthRule(width, kMinLineLengthSkip);
  }
}

bool CZintor::CheckWindowChangeAllowed() {
  if (!CheckReady()) return false;
  if (runMode != 0) {
    // SetWindow re-creates the frame buffers the stream is using.
    PushError(ZINTOR_ERR_NOT_READY);
    return false;
  }
  return true;
}

// Takes the copy that UpdateSettings handed back instead of reading the settings again, so all
// five values belong to the same update.
void CZintor::ProgramWindow(const settings::FormatSettings& f) {
  device->SetWindow(f.captureX, f.captureY, f.captureWidth, f.captureHeight, static_cast<uint32_t>(f.subSampleMode));
}

// Accepts only a size that is in the camera's stored list. A listed size that fails the window
// check is replaced by the sensor window: the error is pushed, but that window is programmed and
// the call still returns 1.
int32_t CZintor::SetCaptureWindow(int32_t width, int32_t height) {
  platform::CriticalSectionGuard config(configLock);
  if (!CheckWindowChangeAllowed()) return 0;
  // The size list lives under the key of the camera number, where every
  // writer of the library keeps it.
  const auto sizes = settings::ReadSizeList(settings::CameraKeyPath(deviceNumber));
  if (!sizes) {
    PushError(ZINTOR_ERR_WINDOW);
    return 0;
  }
  // Points into *sizes, so the list has to outlive the update below. The first entry with the
  // wanted size wins.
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
  // Set inside the update and read after it. Check and fallback share one update, so the settings
  // it leaves behind hold either the valid entry or the sensor window.
  bool valid = true;
  const settings::FormatSettings format = UpdateSettings([&](settings::CameraSettings& s) {
    settings::ApplySizeEntry(s.format, *match);
    valid = WindowValid(s.format);
    if (!valid) ResetWindowToSensor(s.format);
    return s.format;
  });
  if (!valid) PushError(ZINTOR_ERR_WINDOW_SIZE);
  ProgramWindow(format);
  return 1;
}

// Takes the window as given, without the size list. The values are stored before they are checked;
// if the check fails, the device is not programmed and there is no fallback to the sensor window.
int32_t CZintor::SetCaptureWindowEx(int32_t hTotal, int32_t hStart, int32_t hEffective, int32_t vTotal,
                                    int32_t vStart, int32_t vEffective) {
  platform::CriticalSectionGuard config(configLock);
  if (!CheckWindowChangeAllowed()) return 0;
  const settings::FormatSettings format = UpdateSettings([&](settings::CameraSettings& s) {
    s.format.totalWidth = hTotal;
    s.format.captureX = hStart;
    s.format.captureWidth = hEffective;
    s.format.totalHeight = vTotal;
    s.format.captureY = vStart;
    s.format.captureHeight = vEffective;
    return s.format;
  });
  if (!WindowValid(format)) {
    PushError(ZINTOR_ERR_WINDOW_SIZE);
    return 0;
  }
  ProgramWindow(format);
  return 1;
}

// Asks the device instead of the stored settings. Since 0 can also be a clock value, only ok tells
// a result from a failure; a failed read is reported like a camera that is not ready.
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

// The caller sets size before the call, and it decides how much of the structure is written.
int32_t CZintor::GetCameraInfo(ZintorCameraInfo* info) {
  if (!CheckReady()) return 0;
  if (info == nullptr) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  if (info->size < kCameraInfoMinimum) {
    PushError(ZINTOR_ERR_MEMORY);
    return 0;
  }
  // Start at 0 because the results of the two calls are not checked. The range of the red gain
  // register stands for the color gains in general.
  uint8_t colorMin = 0, colorMax = 0;
  device->GetMinColorGain(sensor::kRegGainRed, &colorMin);
  device->GetMaxColorGain(sensor::kRegGainRed, &colorMax);
  info->sensorWidth = sensor::kWidth;
  info->sensorHeight = sensor::kHeight;
  info->globalGainMin = device->GetMinGlobalGain();
  info->globalGainMax = device->GetMaxGlobalGain();
  info->colorGainMin = colorMin;
  info->colorGainMax = colorMax;
  info->exposureMinLines = kMinExposureLines;
  info->exposureMaxLines = device->GetMaxExposureLines();
  // A structure with a size from 36 to 55 keeps its two exposure time fields untouched.
  if (info->size >= kCameraInfoExtended) {
    device->GetExposureTimeExMin(&info->exposureTimeMin);
    device->GetExposureTimeExMax(&info->exposureTimeMax);
  }
  return 1;
}

int32_t CZintor::SetMirrorH(int32_t mirror) {
  if (!CheckReady()) return 0;
  device->SetMirrorH(mirror != 0);
  // GetMirrorH answers from this stored value and does not ask the device, so both have to change
  // together.
  UpdateSettings([mirror](settings::CameraSettings& s) { s.analog.mirrorH = mirror != 0; });
  return 1;
}

int32_t CZintor::SetMirrorV(int32_t mirror) {
  if (!Ready()) {
    NotifyError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  device->SetMirrorV(mirror != 0);
  UpdateSettings([mirror](settings::CameraSettings& s) { s.analog.mirrorV = mirror != 0; });
  return 1;
}

int32_t CZintor::GetMirrorH() { return CheckReady() ? Settings().analog.mirrorH : 0; }

int32_t CZintor::GetMirrorV() {
  if (Ready()) return Settings().analog.mirrorV;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

// The caller must hold exposureLock_, since exposure_ is shared by the get and set calls. The
// figures are worked out anew on each call, so a changed width, mode or clock is picked up.
void CZintor::RefreshExposureFigures(const settings::FormatSettings& format) {
  exposure_.clockPeriod = ClockPeriod(format.halfClock);
  exposure_.lineLength = LineLength(format.subSampleMode, format.captureWidth);
  exposure_.unused = 0;
}

// Lines times clocks per line times milliseconds per clock, turned into whole microseconds by
// truncation. 1000 lines of 2000 clocks at 1/24000 ms give 83333.
int32_t CZintor::GetRealExposureTime(int32_t* ok) {
  if (!CheckReady(ok)) return 0;
  // One copy supplies both the format and the line count, and it is taken before the lock so that
  // the two steps do not nest.
  const settings::CameraSettings now = Settings();
  std::lock_guard<std::mutex> lock(exposureLock_);
  RefreshExposureFigures(now.format);
  exposure_.cachedLines = now.analog.exposureLines;
  const double clocks = static_cast<double>(exposure_.cachedLines) * exposure_.lineLength + 0.0;
  exposure_.realExposure = static_cast<int32_t>(clocks * exposure_.clockPeriod * 1000.0);
  if (ok) *ok = 1;
  return exposure_.realExposure;
}

// The inverse of GetRealExposureTime, rounded down to whole lines: 10050 microseconds with 2000
// clocks per line at 1/24000 ms is 120.6, so 120 lines are set.
int32_t CZintor::SetRealExposureTime(int32_t microseconds) {
  if (!CheckReady()) return 0;
  const settings::FormatSettings format = Settings().format;
  int32_t lines = 0;
  {
    std::lock_guard<std::mutex> lock(exposureLock_);
    RefreshExposureFigures(format);
    const double exact = (microseconds / 1000.0) / (exposure_.lineLength * exposure_.clockPeriod);
    // A line length of 0 gives no finite count; nothing outside int32 converts.
    if (std::isfinite(exact) && exact > std::numeric_limits<int32_t>::min() - 1.0 &&
        exact < std::numeric_limits<int32_t>::max() + 1.0) {
      exposure_.cachedLines = static_cast<int32_t>(exact);
      lines = exposure_.cachedLines;
    }
  }
  // Tests the local copy, because another thread may refresh exposure_ once the lock is released.
  // Nothing is stored or sent for a count out of range.
  if (lines < kMinExposureLines || lines > device->GetMaxExposureLines()) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  UpdateSettings([lines](settings::CameraSettings& s) { s.analog.exposureLines = lines; });
  // The cast keeps 16 bits, so it relies on the maximum checked above fitting in them.
  device->SetExposureLines(static_cast<uint16_t>(lines));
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

// Returns 0.0 when the camera is not ready and -1.0 when the device lacks the feature; ok carries
// the device's own verdict on the reading.
double CZintor::GetExposureTimeEx(int32_t* ok) {
  if (!CheckReady(ok)) return 0.0;
  if (!device->HasExposureTimeEx()) return NotSupported(ok, -1.0);
  double value = 0.0;
  const int32_t valid = device->GetExposureTimeEx(&value);
  if (ok) *ok = valid;
  return value;
}

// 0.0 can be a real temperature as well as the failure value, so callers need ok to tell them
// apart.
double CZintor::GetTemperatureEx(int32_t* ok) {
  if (!CheckReady(ok)) return 0.0;
  if (!device->HasTemperature()) return NotSupported(ok, 0.0);
  double celsius = 0.0;
  const int32_t valid = device->GetTemperature(&celsius);
  if (ok) *ok = valid;
  return celsius;
}
