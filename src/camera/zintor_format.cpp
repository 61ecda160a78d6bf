// Format and timing settings that take effect at the next acquisition.
#include "camera/zintor.h"

namespace {

// Bits per pixel accepted by SetColorMode, indexed by colour mode, and what
// GetColorMode reports for each mode (significant bits for 16-bit channels).
constexpr int32_t kModeBits[6] = {8, 16, 24, 32, 48, 64};
// Differs from the accepted depths for modes 1, 4 and 5: after SetColorMode(16) the getter reports
// 12. A reported 12, 44 or 60 therefore can't be passed back to SetColorMode, which finds no match
// for it.
constexpr int32_t kReportedBits[6] = {8, 12, 24, 32, 44, 60};

}  // namespace

// The position of the match becomes the stored mode, so 48 bits selects mode 4. A depth not in the
// table queues an argument error and leaves the settings untouched.
int32_t CZintor::SetColorMode(int32_t bits) {
  platform::CriticalSectionGuard config(configLock);
  for (int32_t mode = 0; mode < 6; ++mode) {
    if (kModeBits[mode] == bits) {
      UpdateSettings([mode](settings::CameraSettings& s) { s.format.colorMode = mode; });
      return 1;
    }
  }
  PushError(ZINTOR_ERR_ARGUMENT);
  return 0;
}

int32_t CZintor::GetColorMode() {
  const int32_t mode = Settings().format.colorMode;
  // The range check keeps a stored mode outside 0 to 5 from indexing past the table; the caller
  // gets -1 instead.
  return (mode >= 0 && mode < 6) ? kReportedBits[mode] : -1;
}

int32_t CZintor::SetSubSample(int32_t mode) {
  platform::CriticalSectionGuard config(configLock);
  switch (mode) {
    // The accepted values are not one range: 3 to 16 are refused. A refusal is told by the return
    // value alone, with no error code pushed.
    case 0: case 1: case 2: case 17: case 18:
      UpdateSettings([mode](settings::CameraSettings& s) { s.format.subSampleMode = mode; });
      return 1;
    default:
      return 0;
  }
}

int32_t CZintor::GetSubSample() const { return Settings().format.subSampleMode; }

int32_t CZintor::SetWaitTime(int32_t milliseconds) {
  // The preview loop casts this value to uint32_t for its pause, where -1 would become a wait of
  // 4294967295 ms.
  if (milliseconds < 0) return 0;
  UpdateSettings([milliseconds](settings::CameraSettings& s) { s.format.waitTime = milliseconds; });
  return 1;
}

int32_t CZintor::GetWaitTime() const { return Settings().format.waitTime; }

int32_t CZintor::SetHalfClock(int32_t clock) {
  platform::CriticalSectionGuard config(configLock);
  UpdateSettings([clock](settings::CameraSettings& s) { s.format.halfClock = clock; });
  return 1;
}

int32_t CZintor::Width() const { return Settings().format.captureWidth; }

int32_t CZintor::Height() const { return Settings().format.captureHeight; }

int32_t CZintor::GetCaptureWindowEx(int32_t* hTotal, int32_t* hStart, int32_t* hEffective, int32_t* vTotal,
                                    int32_t* vStart, int32_t* vEffective) {
  // All outputs are filled from one local copy, not from separate reads of the settings.
  const settings::FormatSettings f = Settings().format;
  const std::pair<int32_t*, int32_t> fields[] = {{hTotal, f.totalWidth},     {hStart, f.captureX},
                                                 {hEffective, f.captureWidth}, {vTotal, f.totalHeight},
                                                 {vStart, f.captureY},       {vEffective, f.captureHeight}};
  for (const auto& [out, value] : fields) {
    // A caller may pass null for each value it doesn't need.
    if (out) *out = value;
  }
  return 1;
}

int32_t CZintor::SetAutoIris(int32_t mode) {
  // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails like 3
  // does, leaving 0, 1 and 2.
  if (static_cast<uint32_t>(mode) > 2) {
    NotifyError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  UpdateSettings([mode](settings::CameraSettings& s) { s.analog.autoIris = mode; });
  return 1;
}

int32_t CZintor::GetAutoIris(int32_t* ok) {
  if (ok) *ok = 1;
  return Settings().analog.autoIris;
}
